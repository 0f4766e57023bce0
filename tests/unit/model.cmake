list(APPEND KELMOT_UNIT_TEST_SOURCES
    model/CGModemAccountsTest.cpp
    model/XmlFrameworkTest.cpp
)
