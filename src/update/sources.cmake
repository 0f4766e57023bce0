list(APPEND KELMOT_CORE_SOURCES
    update/UpdateConsole.cpp
    update/UpdateSequences.cpp
    update/WinSerial.cpp
)
