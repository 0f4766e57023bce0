list(APPEND KELMOT_UNIT_TEST_SOURCES
    options/OptionParserTest.cpp
)
