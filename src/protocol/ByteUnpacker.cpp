/*
 * Walks a caller's buffer front to back: open fixes the buffer and its length and zeroes the
 * position, and every typed read pulls its bytes through getBytes, so a short read fails before
 * any value is built.
 */
#include "protocol/ByteUnpacker.h"

#include <cstring>

namespace kelmot {

bool ByteUnpacker::open(const std::uint8_t* source, std::size_t size) {
    position_ = 0;
    if (!source || size == 0) {
        buffer = nullptr;
        length = 0;
        return false;
    }
    buffer = source;
    length = size;
    return true;
}

bool ByteUnpacker::getU8(std::uint8_t& value) {
    return getBytes(&value, 1);
}

bool ByteUnpacker::getU16(std::uint16_t& value) {
    std::uint8_t bytes[2];
    if (!getBytes(bytes, sizeof bytes)) return false;
    // Bytes 0x12 0x34 give 0x1234; the value is set only after both bytes were read.
    value = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool ByteUnpacker::getU32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    if (!getBytes(bytes, sizeof bytes)) return false;
    value = (static_cast<std::uint32_t>(bytes[0]) << 24) |
            (static_cast<std::uint32_t>(bytes[1]) << 16) |
            (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
    return true;
}

bool ByteUnpacker::getI32(std::int32_t& value) {
    std::uint32_t raw;
    if (!getU32(raw)) return false;
    // The same four bytes taken as signed: 0xFFFFFFFE gives -2.
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool ByteUnpacker::getBytes(void* destination, std::size_t count) {
    // The position never passes the length, so the subtraction cannot wrap.
    if (!buffer || (count > 0 && !destination) || count > length - position_) return false;
    if (count > 0) std::memmove(destination, buffer + position_, count);
    position_ += count;
    return true;
}

} // namespace kelmot
