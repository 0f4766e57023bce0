list(APPEND KELMOT_UNIT_TEST_SOURCES
    update/UpdateConsoleTest.cpp
    update/UpdateSequencesTest.cpp
    update/WinSerialTest.cpp
)
