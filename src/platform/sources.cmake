list(APPEND KELMOT_CORE_SOURCES
    platform/CancelToken.cpp
    platform/Clock.cpp
    platform/DottedQuad.cpp
    platform/FailureCause.cpp
    platform/MonotonicClock.cpp
    platform/ReplaceFile.cpp
    platform/NetworkInterfaces.cpp
    platform/PrintableText.cpp
    platform/Sleeper.cpp
    platform/Socket.cpp
    platform/TempFileRegistry.cpp
    platform/TemporaryFiles.cpp
    platform/Trace.cpp
)
# Each OS-specific part has a POSIX and a Windows file behind the same header. Where the two
# would repeat logic, it lives once in the header's own .cpp above and the halves are named
# _posix and _win.
if(WIN32)
    list(APPEND KELMOT_CORE_SOURCES
        platform/CancelToken_win.cpp
        platform/Desktop_win.cpp
        platform/FileSystem_win.cpp
        platform/InterruptCancel_win.cpp
        platform/NetworkInterfaces_win.cpp
        platform/RegularFile_win.cpp
        platform/SerialPort_win.cpp
        platform/Socket_win.cpp
        platform/TempFileRegistry_win.cpp
        platform/TemporaryFiles_win.cpp
        platform/Windows_win.cpp
    )
else()
    list(APPEND KELMOT_CORE_SOURCES
        platform/CancelToken_posix.cpp
        platform/Desktop.cpp
        platform/FileSystem.cpp
        platform/InterruptCancel.cpp
        platform/NetworkInterfaces_posix.cpp
        platform/RegularFile.cpp
        platform/SerialPort.cpp
        platform/Socket_posix.cpp
        platform/TempFileRegistry_posix.cpp
        platform/TemporaryFiles_posix.cpp
    )
endif()
