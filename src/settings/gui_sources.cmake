list(APPEND KELMOT_GUI_SOURCES
    settings/ConfigStore.cpp
    settings/SettingsDialog.cpp
)
