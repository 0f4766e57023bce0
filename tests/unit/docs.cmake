list(APPEND KELMOT_UNIT_TEST_SOURCES
    docs/HelpBookTest.cpp
)
