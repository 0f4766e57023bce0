/*
 * Converts a message record to and from its wire header: encodeHeader computes Size as the name,
 * its zero byte and what follows them, then packs the fixed fields, the name and any status or
 * redirect trailer; decodeHeader unpacks the same layout from bytes already gathered and reports
 * where the payload starts. Neither touches the payload or the CRC, which callers send and check
 * themselves. dumpMessage writes every field of a record to the trace.
 */
#include "protocol/MessageCodec.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/DottedQuad.h"
#include "platform/Trace.h"
#include "protocol/BytePacker.h"
#include "protocol/ByteUnpacker.h"

namespace kelmot {
namespace {

// Bytes after the name's zero byte that Size counts: the 2-byte status code, the 4-byte address
// and 2-byte port of a redirect, or the payload of a Put Data or Update request.
std::int64_t trailerLength(const GatewayMessage& message, std::int64_t payloadLength) {
    switch (message.Source) {
    case GwSource::Status:
        return 2;
    case GwSource::Indirect:
        return 6;
    case GwSource::Direct:
        // Only requests that carry data count their payload; a Get Data request never
        // sends the payload its caller may have at hand.
        return (message.Function == GwFunction::PutData || message.Function == GwFunction::Update)
                   ? payloadLength
                   : 0;
    default:
        return 0;
    }
}

void readTrailer(GatewayMessage& message, ByteUnpacker& reader) {
    if (message.Source == GwSource::Status) {
        std::uint16_t status = 0;
        // A status trailer cut short reads as code 0.
        if (!reader.getU16(status)) status = 0;
        message.Status = status;
    } else if (message.Source == GwSource::Indirect) {
        reader.getU32(message.Address);
        reader.getU16(message.Port);
    }
}

} // namespace

int encodeHeader(GatewayMessage& message, std::int64_t payloadLength, std::uint8_t* buffer,
                 std::size_t capacity, std::size_t& written) {
    written = 0;
    if (!buffer || capacity < FixedHeaderLength) return GwStatus::LessData;
    if (payloadLength < 0) return GwStatus::DataOutOfRange;

    // A Status message's name is replaced by the name of its code before anything is measured.
    if (message.Source == GwSource::Status) setFileName(message, statusName(message.Status));
    // A longer name is cut so that the name written and the one counted in Size agree.
    if (message.FileName.size() > GatewayMessage::MaxFileName)
        message.FileName.resize(GatewayMessage::MaxFileName);

    // Size is a signed 32-bit field on the wire; a payload that cannot be counted in it
    // cannot be sent.
    std::int64_t size = static_cast<std::int64_t>(message.FileName.size()) + 1 +
                        trailerLength(message, payloadLength);
    // Example: the name "cfg" on a Status message gives 3 + 1 + 2 = 6; on a Put Data request with
    // 100 payload bytes it gives 3 + 1 + 100 = 104.
    if (size > std::numeric_limits<std::int32_t>::max()) return GwStatus::TooLarge;

    BytePacker packer;
    packer.open(buffer, capacity);
    packer.putU16(message.Class);
    packer.putU16(message.Function);
    packer.putU16(message.Field);
    packer.putU16(message.Source);
    // Size is written back into the record, so the caller sees the value that went on the wire.
    message.Size = static_cast<std::int32_t>(size);
    packer.putU32(static_cast<std::uint32_t>(message.Size));
    packer.putBytes(message.ID.data(), message.ID.size());
    packer.putBytes(message.FileName.c_str(), message.FileName.size() + 1);
    if (message.Source == GwSource::Status) {
        packer.putU16(message.Status);
    } else if (message.Source == GwSource::Indirect) {
        packer.putU32(message.Address);
        packer.putU16(message.Port);
    }
    // written stops after the trailer; the payload and the CRC are sent by the caller.
    written = packer.written();
    return GwStatus::NoError;
}

int decodeHeader(GatewayMessage& message, const std::uint8_t* bytes, std::size_t count,
                 std::size_t& payloadOffset) {
    payloadOffset = 0;
    if (!bytes || count < FixedHeaderLength) return GwStatus::LessData;

    ByteUnpacker reader;
    reader.open(bytes, count);
    reader.getU16(message.Class);
    reader.getU16(message.Function);
    reader.getU16(message.Field);
    reader.getU16(message.Source);
    reader.getI32(message.Size);
    reader.getBytes(message.ID.data(), message.ID.size());

    // The name is searched for from the end of the fixed header and only within the bytes
    // received, so a name whose zero byte has not arrived is BadFormat.
    const std::uint8_t* name = bytes + FixedHeaderLength;
    std::size_t available = count - FixedHeaderLength;
    const void* zero = std::memchr(name, 0, available);
    if (!zero) return GwStatus::BadFormat;
    std::size_t nameLength =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - name);
    // Names of MaxFileName characters or more are refused.
    if (nameLength >= GatewayMessage::MaxFileName) return GwStatus::BadFormat;

    // The zero byte is read too, so the reader ends past it, and is then dropped from the string.
    std::string received(nameLength + 1, '\0');
    reader.getBytes(received.data(), received.size());
    received.pop_back();
    setFileName(message, received);

    readTrailer(message, reader);
    // The payload starts right after the trailer, or right after the name's zero byte when there
    // is no trailer.
    payloadOffset = reader.position();
    return GwStatus::NoError;
}

void dumpMessage(const GatewayMessage& message, std::string_view title) {
    const char* rule = "====================";
    traceLine(TraceChannel::Out, rule);
    traceLine(TraceChannel::Out, title);
    traceFormat(TraceChannel::Out, "Class %i:%s\n", message.Class, className(message.Class));
    traceFormat(TraceChannel::Out, "Function %i:%s\n", message.Function,
                functionName(message.Function));
    traceFormat(TraceChannel::Out, "Field %04hX\n", message.Field);
    traceFormat(TraceChannel::Out, "Source %i:%s\n", message.Source, sourceName(message.Source));
    traceFormat(TraceChannel::Out, "Size %li\n", static_cast<long>(message.Size));
    traceFormat(TraceChannel::Out, "isTCP %s\n", message.isTCP ? "Yes" : "No");
    std::string id = "ID 0x";
    char byte[8];
    for (std::uint8_t value : message.ID) {
        std::snprintf(byte, sizeof byte, "%02hhX ", value);
        id += byte;
    }
    traceLine(TraceChannel::Out, id);
    traceFormat(TraceChannel::Out, "FileName %s\n", message.FileName.c_str());
    // Address is held in host order and is converted to network order for the dotted form.
    traceFormat(TraceChannel::Out, "Address %s:%hu\n",
                inetNtoa(hostToNetwork(message.Address)).c_str(), message.Port);
    traceFormat(TraceChannel::Out, "Status %i:%s\n", message.Status, statusName(message.Status));
    traceFormat(TraceChannel::Out, "%s\n\n", rule);
}

} // namespace kelmot
