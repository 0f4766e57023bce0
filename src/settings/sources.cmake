list(APPEND KELMOT_CORE_SOURCES
    settings/SecretSetting.cpp
    settings/SettingDescriptor.cpp
    settings/SettingsPage.cpp
    settings/SettingsStoreFile.cpp
)
