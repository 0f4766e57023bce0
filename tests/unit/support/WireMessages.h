#pragma once
// Builds whole protocol messages (header, payload, CRC) and reads back the ones a fake
// gateway received, for tests that need bytes on the wire.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "protocol/Crc16.h"
#include "protocol/GatewayMessage.h"
#include "protocol/MessageCodec.h"

namespace kelmot::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

/// Appends the CRC of everything before it, high byte first.
inline Bytes withCrc(Bytes body) {
    const std::uint16_t crc = kelmot::crc16(body.data(), body.size());
    body.push_back(static_cast<std::uint8_t>(crc >> 8));
    body.push_back(static_cast<std::uint8_t>(crc));
    return body;
}

/// The message as encodeHeader frames it, with its payload and CRC.
inline Bytes frame(kelmot::GatewayMessage message, const Bytes& payload = {}) {
    Bytes wire(512);
    std::size_t written = 0;
    kelmot::encodeHeader(message, static_cast<std::int64_t>(payload.size()), wire.data(),
                         wire.size(), written);
    wire.resize(written);
    wire.insert(wire.end(), payload.begin(), payload.end());
    return withCrc(wire);
}

inline Bytes statusMessage(int code) {
    kelmot::GatewayMessage message;
    message.Source = kelmot::GwSource::Status;
    message.Status = static_cast<std::uint16_t>(code);
    return frame(message);
}

/// A data answer (Put Data) of a class carrying the payload.
inline Bytes dataMessage(std::uint16_t classNumber, const Bytes& payload,
                         const std::string& name = "data") {
    kelmot::GatewayMessage message;
    message.Class = classNumber;
    message.Function = kelmot::GwFunction::PutData;
    message.Source = kelmot::GwSource::Direct;
    message.FileName = name;
    return frame(message, payload);
}

/// A Direct answer of a class and field carrying the payload (Put Data unless told).
inline Bytes answerMessage(std::uint16_t classNumber, std::uint16_t field, const Bytes& payload,
                           std::uint16_t function = kelmot::GwFunction::PutData) {
    kelmot::GatewayMessage message;
    message.Class = classNumber;
    message.Field = field;
    message.Function = function;
    message.Source = kelmot::GwSource::Direct;
    message.FileName = "answer";
    return frame(message, payload);
}

inline Bytes redirectMessage(std::uint16_t function, std::uint32_t address, std::uint16_t port,
                             std::uint16_t classNumber = kelmot::GwClass::Network) {
    kelmot::GatewayMessage message;
    message.Class = classNumber;
    message.Function = function;
    message.Source = kelmot::GwSource::Indirect;
    message.FileName = "elsewhere";
    message.Address = address;
    message.Port = port;
    return frame(message);
}

/// Header fields of a received message (decodeHeader over the whole message).
inline kelmot::GatewayMessage decoded(const Bytes& wire) {
    kelmot::GatewayMessage message;
    std::size_t offset = 0;
    kelmot::decodeHeader(message, wire.data(), wire.size(), offset);
    return message;
}

/// A received message split into its header fields and its payload (CRC left off).
struct OpenedMessage {
    kelmot::GatewayMessage header;
    Bytes payload;
};

inline OpenedMessage opened(const Bytes& wire) {
    OpenedMessage message;
    std::size_t offset = 0;
    kelmot::decodeHeader(message.header, wire.data(), wire.size(), offset);
    if (offset + 2 <= wire.size())
        message.payload.assign(wire.begin() + static_cast<std::ptrdiff_t>(offset), wire.end() - 2);
    return message;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// Whether the last two bytes are the CRC of the rest.
inline bool crcHolds(const Bytes& wire) {
    if (wire.size() < 2) return false;
    Bytes body(wire.begin(), wire.end() - 2);
    return withCrc(body) == wire;
}

/// A Direct request of class Network for "eth0" with the function.
inline kelmot::GatewayMessage eth0Request(std::uint16_t function) {
    kelmot::GatewayMessage message;
    message.Class = kelmot::GwClass::Network;
    message.Function = function;
    message.Field = 0x8200;
    message.Source = kelmot::GwSource::Direct;
    kelmot::setFileName(message, "eth0");
    return message;
}

/// `length` bytes that repeat only every 256, so a shifted or dropped byte shows.
inline Bytes bytePattern(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

} // namespace kelmot::test

using kelmot::test::answerMessage;
using kelmot::test::Bytes;
using kelmot::test::bytesOf;
using kelmot::test::concat;
using kelmot::test::frame;
using kelmot::test::opened;
using kelmot::test::statusMessage;
using kelmot::test::withCrc;
