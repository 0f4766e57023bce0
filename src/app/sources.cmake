list(APPEND KELMOT_CORE_SOURCES
    app/DeviceRow.cpp
    app/LogFilePlace.cpp
    app/LaunchOptions.cpp
)
