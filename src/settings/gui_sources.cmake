list(APPEND KELMOT_GUI_SOURCES
    settings/ConfigStore.cpp
    settings/SettingsDialog.cpp
    settings/SettingsPanel.cpp
    settings/SmartAddressCtrl.cpp
    settings/SmartBase.cpp
    settings/SmartCheckBox.cpp
    settings/SmartFileCtrl.cpp
    settings/SmartPortCombo.cpp
    settings/SmartSpinCtrl.cpp
    settings/SmartTextCtrl.cpp
)
