list(APPEND KELMOT_CORE_SOURCES
    diagnostics/SystemStatusText.cpp
)
