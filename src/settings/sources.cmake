list(APPEND KELMOT_CORE_SOURCES
    settings/SettingDescriptor.cpp
    settings/SettingsPage.cpp
    settings/SettingsStoreFile.cpp
)
