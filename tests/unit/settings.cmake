list(APPEND KELMOT_UNIT_TEST_SOURCES
    settings/SettingsStoreFileTest.cpp
)
