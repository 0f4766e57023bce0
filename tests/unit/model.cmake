list(APPEND KELMOT_UNIT_TEST_SOURCES
    model/ApplicationsTest.cpp
    model/FirewallSettingsTest.cpp
    model/NetworkSettingsTest.cpp
    model/XmlFrameworkTest.cpp
)
