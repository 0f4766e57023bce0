list(APPEND KELMOT_UNIT_TEST_SOURCES
    model/ApplicationsTest.cpp
    model/CGDialTimesTest.cpp
    model/CGModemAccountsTest.cpp
    model/JsonTextTest.cpp
    model/FirewallSettingsTest.cpp
    model/NetworkSettingsTest.cpp
    model/SaveInterruptionTest.cpp
    model/SessionTest.cpp
    model/SessionValuesTest.cpp
    model/XmlBytesTest.cpp
    model/XmlFrameworkTest.cpp
)
