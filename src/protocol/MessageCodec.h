#pragma once
// Wire form of a message's header, name and trailer, and the trace dump of a record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/GatewayMessage.h"

namespace kelmot {

/// Length of the fixed part of every header.
constexpr std::size_t FixedHeaderLength = 32;
/// Bytes of a whole message beyond `Size`: the fixed header and the CRC.
constexpr std::size_t MessageOverhead = FixedHeaderLength + 2;

/// Writes header, name and trailer for a message followed by `payloadLength` payload bytes,
/// stores the computed `Size` into the message; returns a status code, `written` the bytes.
int encodeHeader(GatewayMessage& message, std::int64_t payloadLength, std::uint8_t* buffer,
                 std::size_t capacity, std::size_t& written);

/// Reads header, name and trailer from the first received bytes into the message; returns
/// a status code, `payloadOffset` where the payload starts.
int decodeHeader(GatewayMessage& message, const std::uint8_t* bytes, std::size_t count,
                 std::size_t& payloadOffset);

/// Writes the record's trace block under `title` to the Out channel.
void dumpMessage(const GatewayMessage& message, std::string_view title);

} // namespace kelmot
