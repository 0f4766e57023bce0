list(APPEND KELMOT_GUI_SOURCES
    diagnostics/BKTListenPanel.cpp
    diagnostics/MessageWindow.cpp
    diagnostics/PlayGatewayPanel.cpp
    diagnostics/ServerConnectDialog.cpp
    diagnostics/SystemStatusDialog.cpp
)
