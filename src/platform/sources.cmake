list(APPEND KELMOT_CORE_SOURCES
    platform/CancelToken.cpp
    platform/Clock.cpp
    platform/FailureCause.cpp
    platform/InterruptCancel.cpp
    platform/MonotonicClock.cpp
    platform/RegularFile.cpp
    platform/ReplaceFile.cpp
    platform/SerialPort.cpp
    platform/Sleeper.cpp
    platform/TempFileRegistry.cpp
    platform/TemporaryFiles.cpp
    platform/Trace.cpp
)
list(APPEND KELMOT_CORE_SOURCES
    platform/DottedQuad.cpp
    platform/NetworkInterfaces.cpp
    platform/Socket.cpp
)
