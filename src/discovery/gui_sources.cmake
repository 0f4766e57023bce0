list(APPEND KELMOT_GUI_SOURCES
    discovery/AboutDialog.cpp
    discovery/DeviceAddDialog.cpp
    discovery/GwSearchDialog.cpp
    discovery/IPEntry.cpp
    discovery/IPValidator.cpp
)
