list(APPEND KELMOT_GUI_SOURCES
    gateway/GatewayJob.cpp
)
