list(APPEND KELMOT_CORE_SOURCES
    update/ConsoleLogText.cpp
    update/SequenceControl.cpp
    update/SettingsSnapshot.cpp
    update/TokenSleeper.cpp
    update/UpdateConsole.cpp
    update/UpdatePlan.cpp
    update/UpdateSequences.cpp
    update/WinSerial.cpp
)
