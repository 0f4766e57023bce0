#include "protocol/Crc16.h"

#include <array>

namespace kelmot {
namespace {

// Table k gives the CRC contribution of a byte followed by k zero bytes, for the reflected
// polynomial 0xA001. Table 0 is the usual byte-at-a-time table (the high and low byte of
// each entry are the classic pair); the other seven let the bulk of a chunk go eight bytes
// a step, which keeps a large upload from spending its time here.
using CrcTable = std::array<std::uint16_t, 256>;
using CrcTables = std::array<CrcTable, 8>;

constexpr CrcTables makeTables() {
    CrcTables tables{};
    for (unsigned int index = 0; index < 256; ++index) {
        unsigned int value = index;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ 0xA001u : value >> 1;
        tables[0][index] = static_cast<std::uint16_t>(value);
    }
    for (std::size_t k = 1; k < tables.size(); ++k)
        for (std::size_t index = 0; index < 256; ++index) {
            const std::uint16_t previous = tables[k - 1][index];
            tables[k][index] =
                static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFFu]);
        }
    return tables;
}

constexpr CrcTables tables = makeTables();

std::uint16_t oneByte(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc >> 8) ^ tables[0][(crc ^ byte) & 0xFFu]);
}

std::uint16_t eightBytes(std::uint16_t crc, const std::uint8_t* bytes) {
    const std::uint32_t first =
        (std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) |
         (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24)) ^
        crc;
    const std::uint8_t* second = bytes + 4;
    return static_cast<std::uint16_t>(tables[7][first & 0xFFu] ^ tables[6][(first >> 8) & 0xFFu] ^
                                      tables[5][(first >> 16) & 0xFFu] ^ tables[4][first >> 24] ^
                                      tables[3][second[0]] ^ tables[2][second[1]] ^
                                      tables[1][second[2]] ^ tables[0][second[3]]);
}

} // namespace

std::uint16_t crc16Update(const std::uint8_t* chunk, std::size_t length, Crc16State& state) {
    // A local running value: the chunk's bytes may alias the state's, which would make the
    // compiler store and reload the state at every step.
    std::uint16_t crc = static_cast<std::uint16_t>((state.high << 8) | state.low);
    if (chunk) {
        std::size_t at = 0;
        for (; at + 8 <= length; at += 8)
            crc = eightBytes(crc, chunk + at);
        for (; at < length; ++at)
            crc = oneByte(crc, chunk[at]);
    }
    state.high = static_cast<std::uint8_t>(crc >> 8);
    state.low = static_cast<std::uint8_t>(crc & 0xFFu);
    return crc;
}

std::uint16_t crc16(const std::uint8_t* data, std::size_t length) {
    Crc16State state;
    return crc16Update(data, length, state);
}

} // namespace kelmot
