#pragma once
// Framing of one incoming message, driven by how many bytes it is still owed: the fixed
// header, the name up to its zero byte and the trailer are gathered across chunks before
// they are decoded; the payload goes to a stream; the last two bytes are the CRC.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "protocol/Crc16.h"
#include "protocol/GatewayMessage.h"
#include "protocol/MessageCodec.h"
#include "protocol/TransferStream.h"

namespace kelmot {

class MessageReceiver {
public:
    /// `take` needs more bytes.
    static constexpr int Pending = -1;

    /// Receives into `message` and `payload`; the payload stream is emptied first. A
    /// message announcing a `Size` above `largestSize` ends the read with 9 as soon as the
    /// announcement is in, before any of its payload is taken.
    MessageReceiver(GatewayMessage& message, TransferStream& payload,
                    std::int64_t largestSize = std::numeric_limits<std::int32_t>::max());

    /// Bytes the message is still owed (0 once finished); a chunk should hold no more.
    std::size_t bytesOwed() const;
    /// Takes the next chunk (bytes past the end of the message are ignored); returns
    /// Pending, or the status of the whole read: 8 for a malformed header, 12 when the
    /// payload cannot be stored, 2 for a CRC mismatch, else the code of a `Status` message
    /// or 0; 9 for a `Size` above the largest.
    int take(const std::uint8_t* chunk, std::size_t length);
    bool finished() const { return phase == Phase::Done; }
    /// Bytes of the message taken so far.
    std::int64_t bytesTaken() const { return received; }

private:
    enum class Phase { Fixed, Name, Trailer, Payload, Crc, Done };

    std::size_t takeFixed(const std::uint8_t* bytes, std::size_t length);
    std::size_t takeName(const std::uint8_t* bytes, std::size_t length);
    std::size_t takeTrailer(const std::uint8_t* bytes, std::size_t length);
    std::size_t takePayload(const std::uint8_t* bytes, std::size_t length);
    std::size_t takeCrc(const std::uint8_t* bytes, std::size_t length);
    void gatherHeader(const std::uint8_t* bytes, std::size_t length);
    void readFixedFields();
    void headerComplete();
    void finish(int status);

    GatewayMessage& message;
    TransferStream& payload;
    Phase phase = Phase::Fixed;
    int result = Pending;
    std::int64_t largest;

    // Fixed part, the longest name with its zero byte, and the longest trailer.
    std::array<std::uint8_t, FixedHeaderLength + GatewayMessage::MaxFileName + 6> header{};
    std::size_t headerFill = 0;
    std::size_t nameLimit = 0;
    std::size_t trailerLength = 0;
    std::size_t trailerFill = 0;

    std::int64_t size = 0;     // the received Size
    std::int64_t received = 0; // bytes of the message taken so far
    Crc16State crc;
    std::uint16_t computedCrc = 0;
    std::array<std::uint8_t, 2> receivedCrc{};
    std::size_t crcFill = 0;
};

} // namespace kelmot
