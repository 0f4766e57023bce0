list(APPEND KELMOT_UNIT_TEST_SOURCES
    diagnostics/DebugDatagramTest.cpp
    diagnostics/DiagnosticTextTest.cpp
    diagnostics/NetStatusTextTest.cpp
    diagnostics/SystemStatusTextTest.cpp
)
