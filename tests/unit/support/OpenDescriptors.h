#pragma once
// How many descriptors (on Windows: handles) the test process holds: a socket or file that
// an exchange leaves open shows as one more after it than before.

#include <cstddef>
#include <filesystem>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace kelmot::test {

inline std::size_t openDescriptors() {
#ifdef _WIN32
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
#else
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
#endif
}

/// Whether openDescriptors() means anything here: Wine reports no handles at all.
inline bool descriptorsCounted() {
    return openDescriptors() > 0;
}

/// The reason a test that counts descriptors gives when they are not counted.
inline const char* descriptorsNotCounted() {
    return "this system does not count the process's handles (Wine reports none)";
}

} // namespace kelmot::test
