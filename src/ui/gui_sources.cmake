list(APPEND KELMOT_GUI_SOURCES
    ui/AsciiValidator.cpp
    ui/FileChooser.cpp
    ui/FileSystemPath.cpp
    ui/GatewayCommand.cpp
    ui/GatewayJob.cpp
    ui/JobRunner.cpp
    ui/ReadableColour.cpp
    ui/TextFit.cpp
)
