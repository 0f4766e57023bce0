list(APPEND KELMOT_CORE_SOURCES
    platform/Clock.cpp
    platform/Trace.cpp
)
list(APPEND KELMOT_CORE_SOURCES
    platform/DottedQuad.cpp
    platform/Socket.cpp
)
