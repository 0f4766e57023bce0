#pragma once
// The two datagrams of the gateway search: the 8-byte request the tool sends to UDP port
// 4800 and the 24-byte answer each gateway sends back.

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/ValueTypes.h"

namespace kelmot {

/// What one discovery answer tells about a gateway.
struct GatewayAnnouncement {
    std::uint16_t hardwareId = 0; ///< 0x7110 for a DA7110, 0x4511 for a VU4511
    MacAddress mac;
    Ipv4Address address;

    friend bool operator==(const GatewayAnnouncement& a, const GatewayAnnouncement& b) {
        return a.hardwareId == b.hardwareId && a.mac == b.mac && a.address == b.address;
    }
};

/// Builds and reads the search datagrams; every reader takes any bytes.
class DiscoveryDatagram {
public:
    static constexpr std::size_t RequestSize = 8;
    static constexpr std::size_t AnswerSize = 24;
    static constexpr std::uint16_t DefaultPort = 4800;
    /// Receive queue a searcher asks for: every gateway of a site answers at once, and each
    /// queued answer costs the kernel far more than its 24 bytes (the default queue of
    /// 208 KiB holds about 250), so 300 gateways need room well beyond the default.
    static constexpr int SearchReceiveBufferBytes = 1 << 20;

    /// The request: 1, 0, its own length (8) as a big-endian 16-bit value, four zero bytes.
    static std::array<std::uint8_t, RequestSize> request();

    /// Gateways answer any datagram of exactly RequestSize bytes.
    static bool isRequest(const std::uint8_t* data, std::size_t size);

    /// The answer a gateway sends: 12 zero bytes, hardware id low byte first, MAC, IPv4
    /// address most significant byte first.
    static std::array<std::uint8_t, AnswerSize> answer(const GatewayAnnouncement& gateway);

    /// Decodes an answer. Fewer than AnswerSize bytes give false and leave `out` untouched;
    /// longer datagrams are read from their first AnswerSize bytes.
    static bool decodeAnswer(const std::uint8_t* data, std::size_t size, GatewayAnnouncement& out);
};

} // namespace kelmot
