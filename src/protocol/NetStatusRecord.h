#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/ValueTypes.h"

namespace kelmot {

/// One interface as the gateway reports it in its interface status answer.
struct NetStatusRecord {
    /// Bytes of one record on the wire.
    static constexpr std::size_t WireLength = 40;
    /// Bytes of the zero-terminated interface name field.
    static constexpr std::size_t NameLength = 16;

    Ipv4Address address;
    Ipv4Address mask;
    Ipv4Address gateway;
    /// The interface name up to its zero byte (all 16 bytes when there is none).
    std::string name;
    MacAddress mac;

    /// Decodes the 40 bytes at `bytes`; the unused bytes are ignored.
    static NetStatusRecord decode(const std::uint8_t* bytes);
};

} // namespace kelmot
