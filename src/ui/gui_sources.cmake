list(APPEND KELMOT_GUI_SOURCES
    ui/AsciiValidator.cpp
    ui/FileChooser.cpp
    ui/FileSystemPath.cpp
    ui/GatewayJob.cpp
    ui/TextFit.cpp
)
