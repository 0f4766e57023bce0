list(APPEND KELMOT_CORE_SOURCES
    app/DeviceRow.cpp
    app/LaunchOptions.cpp
)
