/*
 * Fills a caller's buffer front to back: open sets the buffer and capacity and zeroes the
 * position, and every put goes through putBytes, which moves the position only once a whole write
 * fits.
 */
#include "protocol/BytePacker.h"

#include <cstring>

namespace kelmot {

bool BytePacker::open(std::uint8_t* target, std::size_t size) {
    position = 0;
    if (!target || size == 0) {
        buffer = nullptr;
        capacity = 0;
        return false;
    }
    buffer = target;
    capacity = size;
    return true;
}

void BytePacker::putU8(std::uint8_t value) {
    putBytes(&value, 1);
}

void BytePacker::putU16(std::uint16_t value) {
    // Most significant byte first: 0x1234 is written as 0x12 then 0x34.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value)};
    putBytes(bytes, sizeof bytes);
}

void BytePacker::putU32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    putBytes(bytes, sizeof bytes);
}

bool BytePacker::putBytes(const void* bytes, std::size_t length) {
    // Capacity minus position cannot wrap, since the position never passes the capacity.
    if (!buffer || (length > 0 && !bytes) || length > capacity - position) return false;
    if (length > 0) std::memmove(buffer + position, bytes, length);
    position += length;
    return true;
}

} // namespace kelmot
