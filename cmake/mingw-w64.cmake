# Cross build for 64-bit Windows with Debian's MinGW-w64 (the posix-threads compilers,
# which std::thread and std::mutex need). KELMOT_WINDOWS_PREFIX names where the Windows
# builds of the dependencies (Expat, GoogleTest) were installed; scripts/windows sets it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELMOT_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KELMOT_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KELMOT_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KELMOT_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KELMOT_MINGW_TRIPLET} ${KELMOT_WINDOWS_PREFIX})
# nlohmann/json is header-only: its CMake package from the host is usable as it is.
list(APPEND CMAKE_FIND_ROOT_PATH /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs that run under Wine carry the compiler's own run-time libraries inside, so no
# DLL has to be found beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 7 is the oldest target: WSAPoll, WSASendMsg, GetFinalPathNameByHandle.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)

set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Expat from KELMOT_WINDOWS_PREFIX is a static library: its header must not ask for a DLL.
add_compile_definitions(XML_STATIC)
