#include "protocol/Crc16.h"

#include <array>

namespace kelmot {
namespace {

// The usual byte-at-a-time pair of tables for the reflected polynomial 0xA001, split
// into the high and low byte of each entry so the running state stays two bytes.
struct CrcTables {
    std::array<std::uint8_t, 256> high{};
    std::array<std::uint8_t, 256> low{};
};

constexpr CrcTables makeTables() {
    CrcTables tables;
    for (unsigned int index = 0; index < 256; ++index) {
        unsigned int value = index;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
        tables.high[index] = static_cast<std::uint8_t>(value >> 8);
        tables.low[index] = static_cast<std::uint8_t>(value & 0xFFu);
    }
    return tables;
}

constexpr CrcTables tables = makeTables();

} // namespace

std::uint16_t crc16Update(const std::uint8_t* chunk, std::size_t length, Crc16State& state) {
    if (chunk) {
        for (std::size_t i = 0; i < length; ++i) {
            std::uint8_t index = static_cast<std::uint8_t>(state.low ^ chunk[i]);
            state.low = static_cast<std::uint8_t>(state.high ^ tables.low[index]);
            state.high = tables.high[index];
        }
    }
    return static_cast<std::uint16_t>((state.high << 8) | state.low);
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t length) {
    Crc16State state;
    return crc16Update(data, length, state);
}

} // namespace kelmot
