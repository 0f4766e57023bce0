#pragma once
// CRC-16/MODBUS over whole buffers or over a message that passes in pieces.

#include <cstddef>
#include <cstdint>

namespace kelmot {

/// Running state of a CRC: both bytes 0xFF when a message starts.
struct Crc16State {
    std::uint8_t high = 0xFF;
    std::uint8_t low = 0xFF;
};

/// Continues the CRC over a chunk; returns the CRC of everything seen so far.
std::uint16_t crc16Update(const std::uint8_t* chunk, std::size_t length, Crc16State& state);

/// CRC of a whole buffer.
std::uint16_t crc16(const std::uint8_t* data, std::size_t length);

} // namespace kelmot
