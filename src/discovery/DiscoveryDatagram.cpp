/*
 * Builds and reads the UDP discovery datagrams: the fixed request and the gateway's answer record.
 * answer and decodeAnswer use the same byte offsets, so a record written by one reads back
 * unchanged through the other.
 */
#include "discovery/DiscoveryDatagram.h"

namespace kelmot {

std::array<std::uint8_t, DiscoveryDatagram::RequestSize> DiscoveryDatagram::request() {
    return {1, 0, 0, static_cast<std::uint8_t>(RequestSize), 0, 0, 0, 0};
}

bool DiscoveryDatagram::isRequest(const std::uint8_t* data, std::size_t size) {
    // Only the length is checked, so any payload of RequestSize bytes counts as a request.
    return data != nullptr && size == RequestSize;
}

std::array<std::uint8_t, DiscoveryDatagram::AnswerSize>
DiscoveryDatagram::answer(const GatewayAnnouncement& gateway) {
    std::array<std::uint8_t, AnswerSize> bytes{};
    // The hardware ID goes low byte first: 0x1234 is written as 34 12 at offsets 12 and 13.
    bytes[12] = static_cast<std::uint8_t>(gateway.hardwareId & 0xFF);
    bytes[13] = static_cast<std::uint8_t>(gateway.hardwareId >> 8);
    for (std::size_t i = 0; i < 6; ++i)
        bytes[14 + i] = gateway.mac.raw()[i];
    std::uint32_t host = gateway.address.hostOrder();
    for (std::size_t i = 0; i < 4; ++i)
        bytes[20 + i] = static_cast<std::uint8_t>(host >> (24 - 8 * i));
    return bytes;
}

bool DiscoveryDatagram::decodeAnswer(const std::uint8_t* data, std::size_t size,
                                     GatewayAnnouncement& out) {
    // A short answer would leave part of the record undefined; a gateway never sends one.
    if (data == nullptr || size < AnswerSize) return false;
    GatewayAnnouncement decoded;
    decoded.hardwareId = static_cast<std::uint16_t>(data[12] | (data[13] << 8));
    std::array<std::uint8_t, 6> mac{};
    for (std::size_t i = 0; i < 6; ++i)
        mac[i] = data[14 + i];
    decoded.mac.setRaw(mac);
    std::uint32_t host = 0;
    for (std::size_t i = 0; i < 4; ++i)
        host = (host << 8) | data[20 + i];
    decoded.address = Ipv4Address::fromHostOrder(host);
    // `out` is assigned only once the whole record has been decoded.
    out = decoded;
    return true;
}

} // namespace kelmot
