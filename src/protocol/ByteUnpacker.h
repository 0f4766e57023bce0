#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmot {

/// Reads big-endian numbers and raw bytes from a caller's buffer. A read whose bytes are
/// not all there leaves the destination and the position unchanged and returns false.
class ByteUnpacker {
public:
    ByteUnpacker() = default;
    /// Opens on `buffer`; false (and closed) for a missing buffer or a length of 0.
    bool open(const std::uint8_t* buffer, std::size_t length);

    bool getU8(std::uint8_t& value);
    bool getU16(std::uint16_t& value);
    bool getU32(std::uint32_t& value);
    bool getI32(std::int32_t& value);
    /// Copies raw bytes out; source and destination may overlap.
    bool getBytes(void* destination, std::size_t length);

    /// Length minus position.
    std::size_t remaining() const { return length - position_; }
    std::size_t position() const { return position_; }

private:
    const std::uint8_t* buffer = nullptr;
    std::size_t length = 0;
    std::size_t position_ = 0;
};

} // namespace kelmot
