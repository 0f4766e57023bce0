list(APPEND KELMOT_CORE_SOURCES
    platform/CancelToken.cpp
    platform/Clock.cpp
    platform/DottedQuad.cpp
    platform/FailureCause.cpp
    platform/FileReadBuffer.cpp
    platform/FileSystem.cpp
    platform/InterruptCancel.cpp
    platform/MonotonicClock.cpp
    platform/NetworkInterfaces.cpp
    platform/PrintableText.cpp
    platform/ReplaceFile.cpp
    platform/SerialPort.cpp
    platform/SerialPortList.cpp
    platform/Sleeper.cpp
    platform/Socket.cpp
    platform/TempFileRegistry.cpp
    platform/TemporaryFiles.cpp
    platform/Trace.cpp
)
# Each OS-specific part has a POSIX and a Windows file behind the same header, named
# Foo_posix.cpp and Foo_win.cpp; Foo.cpp, listed above, is only ever the part both share.
if(WIN32)
    list(APPEND KELMOT_CORE_SOURCES
        platform/CancelToken_win.cpp
        platform/Desktop_win.cpp
        platform/FileSystem_win.cpp
        platform/InterruptCancel_win.cpp
        platform/NetworkInterfaces_win.cpp
        platform/RegularFile_win.cpp
        platform/SerialPortList_win.cpp
        platform/SerialPort_win.cpp
        platform/Socket_win.cpp
        platform/TempFileRegistry_win.cpp
        platform/TemporaryFiles_win.cpp
        platform/UserEnvironment_win.cpp
        platform/WidePath_win.cpp
        platform/Windows_win.cpp
    )
else()
    list(APPEND KELMOT_CORE_SOURCES
        platform/CancelToken_posix.cpp
        platform/Desktop_posix.cpp
        platform/FileSystem_posix.cpp
        platform/InterruptCancel_posix.cpp
        platform/NetworkInterfaces_posix.cpp
        platform/RegularFile_posix.cpp
        platform/SerialPortList_posix.cpp
        platform/SerialPort_posix.cpp
        platform/Socket_posix.cpp
        platform/TempFileRegistry_posix.cpp
        platform/TemporaryFiles_posix.cpp
        platform/UserEnvironment_posix.cpp
    )
endif()

# The system keyring lives in a library of its own: on Linux it brings GLib and libsecret,
# which only the window needs; the command-line tools and the emulator stay without them.
if(WIN32)
    set(KELMOT_SECRET_STORE_SOURCES platform/SecretStore_win.cpp)
else()
    set(KELMOT_SECRET_STORE_SOURCES platform/SecretStore_posix.cpp)
endif()
