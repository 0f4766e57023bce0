list(APPEND KELMOT_UNIT_TEST_SOURCES
    settings/SecretSettingTest.cpp
    settings/SettingsStoreFileTest.cpp
)
