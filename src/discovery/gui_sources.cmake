list(APPEND KELMOT_GUI_SOURCES
    discovery/AboutDialog.cpp
    discovery/AsciiValidator.cpp
    discovery/DeviceAddDialog.cpp
    discovery/FileSystemPath.cpp
    discovery/GwSearchDialog.cpp
    discovery/IPEntry.cpp
    discovery/IPValidator.cpp
    discovery/TextFit.cpp
)
