/*
 * Frames one incoming message from chunks of any size: the fixed header, the name and the trailer
 * are gathered into one buffer, checked against Size as they arrive and finally decoded together
 * by decodeHeader; the payload bytes go straight to the stream; the two CRC bytes close the
 * message. take hands each chunk to the step of the current phase, which consumes what it can and
 * may move the phase on, so one chunk can cross several phases. Every byte before the CRC feeds
 * the running CRC, and received counts all bytes, the CRC included.
 */
#include "protocol/MessageReceiver.h"

#include <algorithm>
#include <cstring>

#include "protocol/ByteUnpacker.h"

namespace kelmot {

MessageReceiver::MessageReceiver(GatewayMessage& message, TransferStream& payload,
                                 std::int64_t largestSize)
    : message(message), payload(payload), largest(largestSize) {
    payload.reset();
}

// Example: Size 104 with 40 bytes taken leaves 104 + 34 - 40 = 98 bytes owed, the CRC included.
std::size_t MessageReceiver::bytesOwed() const {
    switch (phase) {
    case Phase::Done:
        return 0;
    case Phase::Fixed:
        return FixedHeaderLength - headerFill;
    default:
        return static_cast<std::size_t>(size + static_cast<std::int64_t>(MessageOverhead) -
                                        received);
    }
}

int MessageReceiver::take(const std::uint8_t* chunk, std::size_t length) {
    // A null chunk counts as empty and just returns the current result.
    if (!chunk) length = 0;
    std::size_t at = 0;
    // Each step consumes at least one byte or finishes, so the loop ends; bytes left over after
    // Done are not looked at.
    while (at < length && phase != Phase::Done) {
        const std::uint8_t* bytes = chunk + at;
        const std::size_t left = length - at;
        switch (phase) {
        case Phase::Fixed:
            at += takeFixed(bytes, left);
            break;
        case Phase::Name:
            at += takeName(bytes, left);
            break;
        case Phase::Trailer:
            at += takeTrailer(bytes, left);
            break;
        case Phase::Payload:
            at += takePayload(bytes, left);
            break;
        case Phase::Crc:
            at += takeCrc(bytes, left);
            break;
        case Phase::Done:
            break;
        }
    }
    return result;
}

void MessageReceiver::gatherHeader(const std::uint8_t* bytes, std::size_t length) {
    std::memcpy(header.data() + headerFill, bytes, length);
    headerFill += length;
    received += static_cast<std::int64_t>(length);
    // Header, name and trailer bytes are all covered by the CRC.
    computedCrc = crc16Update(bytes, length, crc);
}

std::size_t MessageReceiver::takeFixed(const std::uint8_t* bytes, std::size_t length) {
    const std::size_t count = std::min(length, FixedHeaderLength - headerFill);
    gatherHeader(bytes, count);
    if (headerFill < FixedHeaderLength) return count;

    readFixedFields();
    // Size counts at least the name's zero byte; anything less cannot frame a message.
    if (size < 1) {
        finish(GwStatus::BadFormat);
        return count;
    }
    // Refused on the announcement: reading it first would fill the disk or the memory
    // with whatever the peer chose to promise.
    if (size > largest) {
        finish(GwStatus::TooLarge);
        return count;
    }
    // The name with its zero byte must fit both within Size and within MaxFileName; with Size 6 it
    // may hold at most 5 characters.
    nameLimit = static_cast<std::size_t>(
        std::min<std::int64_t>(size, static_cast<std::int64_t>(GatewayMessage::MaxFileName)));
    phase = Phase::Name;
    return count;
}

void MessageReceiver::readFixedFields() {
    ByteUnpacker reader;
    reader.open(header.data(), FixedHeaderLength);
    reader.getU16(message.Class);
    reader.getU16(message.Function);
    reader.getU16(message.Field);
    reader.getU16(message.Source);
    reader.getI32(message.Size);
    reader.getBytes(message.ID.data(), message.ID.size());
    size = message.Size;
}

std::size_t MessageReceiver::takeName(const std::uint8_t* bytes, std::size_t length) {
    const std::size_t nameFill = headerFill - FixedHeaderLength;
    // The search never looks past nameLimit, so a missing zero byte cannot overrun the header
    // buffer.
    const std::size_t window = std::min(length, nameLimit - nameFill);
    const void* zero = std::memchr(bytes, 0, window);
    const std::size_t count =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes) + 1
             : window;
    // count includes the zero byte when one was found.
    gatherHeader(bytes, count);
    if (!zero) {
        // A name that reached nameLimit without its zero byte cannot be framed.
        if (headerFill - FixedHeaderLength >= nameLimit) finish(GwStatus::BadFormat);
        return count;
    }

    switch (message.Source) {
    case GwSource::Status:
        trailerLength = 2;
        break;
    case GwSource::Indirect:
        trailerLength = 6;
        break;
    default:
        trailerLength = 0;
        break;
    }
    // The name and the trailer must lie within the bytes that Size announces.
    const std::size_t nameAndTrailer = headerFill - FixedHeaderLength + trailerLength;
    // Example: a Status message named "ab" needs 3 + 2 = 5 bytes, so a Size of 4 is refused.
    if (static_cast<std::int64_t>(nameAndTrailer) > size) {
        finish(GwStatus::BadFormat);
        return count;
    }
    phase = Phase::Trailer;
    // With no trailer the header is complete now, and headerComplete moves the phase past Trailer.
    if (trailerLength == 0) headerComplete();
    return count;
}

std::size_t MessageReceiver::takeTrailer(const std::uint8_t* bytes, std::size_t length) {
    const std::size_t count = std::min(length, trailerLength - trailerFill);
    gatherHeader(bytes, count);
    trailerFill += count;
    if (trailerFill == trailerLength) headerComplete();
    return count;
}

void MessageReceiver::headerComplete() {
    std::size_t payloadOffset = 0;
    // decodeHeader parses the whole gathered header again to fill the record's name and trailer
    // fields.
    int status = decodeHeader(message, header.data(), headerFill, payloadOffset);
    if (status != GwStatus::NoError) {
        finish(status);
        return;
    }
    // Example: Size 104 with the name "cfg" leaves 36 bytes taken, below 136, so 100 payload bytes
    // follow; a Status message whose name and code fill its Size goes straight to the CRC.
    phase = received < size + static_cast<std::int64_t>(FixedHeaderLength) ? Phase::Payload
                                                                           : Phase::Crc;
}

std::size_t MessageReceiver::takePayload(const std::uint8_t* bytes, std::size_t length) {
    // owed ends at the last byte Size counts, so a chunk that also holds the CRC is split here.
    const std::int64_t owed = size + static_cast<std::int64_t>(FixedHeaderLength) - received;
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(length), owed));
    computedCrc = crc16Update(bytes, count, crc);
    received += static_cast<std::int64_t>(count);
    // Losing part of the payload would hand the handler corrupted data.
    if (!payload.append(bytes, static_cast<std::int64_t>(count))) {
        finish(GwStatus::NoRoom);
        return count;
    }
    if (static_cast<std::int64_t>(count) == owed) phase = Phase::Crc;
    return count;
}

std::size_t MessageReceiver::takeCrc(const std::uint8_t* bytes, std::size_t length) {
    const std::size_t count = std::min(length, receivedCrc.size() - crcFill);
    std::memcpy(receivedCrc.data() + crcFill, bytes, count);
    crcFill += count;
    received += static_cast<std::int64_t>(count);
    if (crcFill < receivedCrc.size()) return count;

    // The CRC travels high byte first and covers every byte before it.
    const auto sent = static_cast<std::uint16_t>((receivedCrc[0] << 8) | receivedCrc[1]);
    // A Status message's own code becomes the result of the read; any other intact message gives
    // NoError.
    if (sent != computedCrc)
        finish(GwStatus::CrcMismatch);
    else
        finish(message.Source == GwSource::Status ? message.Status : GwStatus::NoError);
    return count;
}

void MessageReceiver::finish(int status) {
    // Once Done, take returns this result and ignores further chunks.
    result = status;
    phase = Phase::Done;
}

} // namespace kelmot
