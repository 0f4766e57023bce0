list(APPEND KELMOT_UNIT_TEST_SOURCES
    update/WinSerialTest.cpp
)
