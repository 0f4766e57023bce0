list(APPEND KELMOT_CORE_SOURCES
    diagnostics/DebugDatagram.cpp
    diagnostics/DebugListenSocket.cpp
    diagnostics/DiagnosticText.cpp
    diagnostics/NetStatusText.cpp
    diagnostics/SystemStatusText.cpp
)
