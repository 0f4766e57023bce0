list(APPEND KELMOT_CORE_SOURCES
    diagnostics/DebugDatagram.cpp
    diagnostics/DebugListenSocket.cpp
    diagnostics/DiagnosticText.cpp
    diagnostics/SystemStatusText.cpp
)
