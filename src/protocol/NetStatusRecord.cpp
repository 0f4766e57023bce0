#include "protocol/NetStatusRecord.h"

#include <algorithm>
#include <cstring>

namespace kelmot {
namespace {

constexpr std::size_t addressOffset = 0;
constexpr std::size_t maskOffset = 4;
constexpr std::size_t gatewayOffset = 8;
constexpr std::size_t nameOffset = 16;
constexpr std::size_t macOffset = 32;

// The three addresses travel in network byte order, which is how Ipv4Address holds them.
Ipv4Address addressAt(const std::uint8_t* bytes) {
    std::uint32_t networkOrder = 0;
    std::memcpy(&networkOrder, bytes, sizeof networkOrder);
    return Ipv4Address(networkOrder);
}

} // namespace

NetStatusRecord NetStatusRecord::decode(const std::uint8_t* bytes) {
    NetStatusRecord record;
    record.address = addressAt(bytes + addressOffset);
    record.mask = addressAt(bytes + maskOffset);
    record.gateway = addressAt(bytes + gatewayOffset);
    // A name that fills its field without a zero byte stops at the field's end.
    const std::uint8_t* name = bytes + nameOffset;
    const std::uint8_t* nameEnd = std::find(name, name + NameLength, 0);
    record.name.assign(name, nameEnd);
    std::array<std::uint8_t, 6> mac{};
    std::memcpy(mac.data(), bytes + macOffset, mac.size());
    record.mac.setRaw(mac);
    return record;
}

} // namespace kelmot
