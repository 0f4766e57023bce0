list(APPEND KELMOT_GUI_SOURCES
    app/DeviceList.cpp
    app/KelmotApp.cpp
    app/KelmotTopFrame.cpp
    app/ProgramIcon.cpp
    app/TopFrameDeviceCommands.cpp
    app/TopFrameGatewayCommands.cpp
    app/TopFrameGeometry.cpp
    app/TopFrameSessionFiles.cpp
    app/ResourceLocator.cpp
    app/SelfCheck.cpp
)
