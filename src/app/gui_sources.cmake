list(APPEND KELMOT_GUI_SOURCES
    app/DeviceList.cpp
    app/KelmotApp.cpp
    app/KelmotTopFrame.cpp
    app/ResourceLocator.cpp
    app/SelfCheck.cpp
)
