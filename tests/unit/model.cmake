list(APPEND KELMOT_UNIT_TEST_SOURCES
    model/CGDialTimesTest.cpp
    model/CGModemAccountsTest.cpp
    model/XmlFrameworkTest.cpp
)
