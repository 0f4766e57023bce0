list(APPEND KELMOT_CORE_SOURCES
    app/DeviceRow.cpp
    app/GatewayLink.cpp
    app/LaunchOptions.cpp
    app/SessionEdits.cpp
)
