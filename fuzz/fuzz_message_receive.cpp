// Received messages: the input is cut into chunks (sizes taken from its first bytes) and
// fed to the receiver exactly as the engine feeds socket reads, message after message;
// the same bytes also go through decodeHeader directly.
//
// Input: byte 0 = mode (bit 7: chunks may run past the message like datagrams; bit 6: the
// receiver takes at most SmallCap bytes of payload, as for an answer that must be short;
// bits 0-2: number of chunk-size bytes that follow, 0 meaning "whatever is owed"), then the
// chunk sizes (0 stands for 512), then the bytes on the wire.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "protocol/MessageCodec.h"
#include "protocol/MessageReceiver.h"
#include "protocol/TransferStream.h"

using namespace kelmot;

namespace {

constexpr std::int64_t SmallCap = 64;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

const std::string& scratchDirectory() {
    static const std::string directory = std::filesystem::temp_directory_path().string();
    return directory;
}

void drainPayload(TransferStream& payload) {
    payload.rewind();
    std::uint8_t block[512];
    std::int64_t total = 0;
    std::int32_t got;
    while ((got = payload.readSome(block, sizeof block)) > 0)
        total += got;
    check(total == payload.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (setTraceSink(silentTraceSink()), true);
    (void)silenced;
    if (size == 0) return 0;

    const bool datagrams = (data[0] & 0x80) != 0;
    const bool capped = (data[0] & 0x40) != 0;
    const std::size_t sizeCount = std::min<std::size_t>(data[0] & 0x07, size - 1);
    std::vector<std::size_t> chunkSizes;
    for (std::size_t i = 0; i < sizeCount; ++i)
        chunkSizes.push_back(data[1 + i] == 0 ? 512 : data[1 + i]);
    const std::uint8_t* wire = data + 1 + sizeCount;
    const std::size_t wireLength = size - 1 - sizeCount;

    GatewayMessage direct;
    std::size_t payloadOffset = 0;
    if (decodeHeader(direct, wire, wireLength, payloadOffset) == GwStatus::NoError)
        check(payloadOffset <= wireLength && direct.FileName.size() < GatewayMessage::MaxFileName);

    TransferStream payload(scratchDirectory());
    std::size_t at = 0;
    std::size_t nextSize = 0;
    for (int messages = 0; at < wireLength && messages < 16; ++messages) {
        GatewayMessage message;
        MessageReceiver receiver = capped ? MessageReceiver(message, payload, SmallCap)
                                          : MessageReceiver(message, payload);
        int result = MessageReceiver::Pending;
        while (result == MessageReceiver::Pending && at < wireLength) {
            const std::size_t owed = receiver.bytesOwed();
            check(owed > 0);
            std::size_t chunk =
                chunkSizes.empty() ? owed : chunkSizes[nextSize++ % chunkSizes.size()];
            if (!datagrams) chunk = std::min(chunk, owed);
            chunk = std::min(chunk, wireLength - at);
            const std::int64_t before = receiver.bytesTaken();
            result = receiver.take(wire + at, chunk);
            const std::int64_t consumed = receiver.bytesTaken() - before;
            check(consumed <= static_cast<std::int64_t>(chunk));
            check(result != MessageReceiver::Pending ||
                  consumed == static_cast<std::int64_t>(chunk));
            at += datagrams ? chunk : static_cast<std::size_t>(consumed);
        }
        if (result == MessageReceiver::Pending) break;
        check(receiver.finished() && receiver.bytesOwed() == 0);
        check(payload.size() >= 0 && payload.size() <= std::max(message.Size, 0));
        // An announcement above the cap ends the read before any of its payload is kept.
        const bool refused = capped && message.Size > SmallCap;
        if (refused) check(result == GwStatus::TooLarge && payload.size() == 0);
        // A message read to its end took exactly Size + 34 bytes.
        if (!refused && result != GwStatus::BadFormat && result != GwStatus::NoRoom)
            check(receiver.bytesTaken() == static_cast<std::int64_t>(message.Size) + 34);
        drainPayload(payload);
    }
    payload.reset();
    return 0;
}
