list(APPEND KELMOT_UNIT_TEST_SOURCES
    diagnostics/SystemStatusTextTest.cpp
)
