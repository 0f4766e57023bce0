list(APPEND KELMOT_GUI_SOURCES
    pages/APSettingPanel.cpp
    pages/DialTimes.cpp
    pages/FirewallSettingPanel.cpp
    pages/ModAccountPanel.cpp
    pages/NetworkSettingPanel.cpp
    pages/NetworkValidateDialog.cpp
    pages/PageSupport.cpp
)
