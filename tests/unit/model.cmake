list(APPEND KELMOT_UNIT_TEST_SOURCES
    model/XmlFrameworkTest.cpp
)
