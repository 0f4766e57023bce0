#pragma once
// How many descriptors the test process holds: a socket or file that an exchange leaves
// open shows as one more after it than before.

#include <cstddef>
#include <filesystem>

namespace kelmot::test {

inline std::size_t openDescriptors() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace kelmot::test
