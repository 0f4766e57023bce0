list(APPEND KELMOT_UNIT_TEST_SOURCES
    model/ApplicationsTest.cpp
    model/CGDialTimesTest.cpp
    model/CGModemAccountsTest.cpp
    model/FirewallSettingsTest.cpp
    model/NetworkSettingsTest.cpp
    model/SessionTest.cpp
    model/XmlFrameworkTest.cpp
)
