#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmot {

/// Writes big-endian numbers and raw bytes into a caller's buffer. A write that would pass
/// the capacity writes nothing and leaves the position where it was.
class BytePacker {
public:
    BytePacker() = default;
    /// Opens on `buffer`; false (and closed) for a missing buffer or a capacity of 0.
    bool open(std::uint8_t* buffer, std::size_t capacity);

    void putU8(std::uint8_t value);
    void putU16(std::uint16_t value);
    void putU32(std::uint32_t value);
    /// Raw bytes; false when they do not all fit (nothing is written then).
    bool putBytes(const void* bytes, std::size_t length);

    /// Bytes written so far.
    std::size_t written() const { return position; }

private:
    std::uint8_t* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t position = 0;
};

} // namespace kelmot
