list(APPEND KELMOT_UNIT_TEST_SOURCES
    model/NetworkSettingsTest.cpp
    model/XmlFrameworkTest.cpp
)
