list(APPEND KELMOT_UNIT_TEST_SOURCES
    update/SettingsSnapshotTest.cpp
    update/UpdateConsoleTest.cpp
    update/UpdateSequencesTest.cpp
    update/WinSerialTest.cpp
)
