// The search datagrams: the request bytes, and answers of every length and type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/DiscoveryDatagram.h"

using namespace kelmot;

namespace {

std::vector<std::uint8_t> answerBytes(std::uint8_t idLow, std::uint8_t idHigh,
                                      std::vector<std::uint8_t> macAndAddress) {
    // The 12 head bytes hold 0xEE to show that the decoder never reads them. The id's two bytes
    // follow, then 6 MAC bytes and 4 address bytes, making 24 in all.
    std::vector<std::uint8_t> bytes(12, 0xEE); // the unread head may hold anything
    bytes.push_back(idLow);
    bytes.push_back(idHigh);
    bytes.insert(bytes.end(), macAndAddress.begin(), macAndAddress.end());
    return bytes;
}

} // namespace

TEST(DiscoveryDatagram, RequestIsTheFixedEightBytes) {
    auto request = DiscoveryDatagram::request();
    // The request is compared byte for byte, so changing any byte breaks existing gateways'
    // recognition of the search.
    EXPECT_EQ((std::array<std::uint8_t, 8>{1, 0, 0, 8, 0, 0, 0, 0}), request);
    EXPECT_TRUE(DiscoveryDatagram::isRequest(request.data(), request.size()));
    // A buffer one byte short, or a null pointer, is never taken for a request.
    EXPECT_FALSE(DiscoveryDatagram::isRequest(request.data(), 7));
    EXPECT_FALSE(DiscoveryDatagram::isRequest(nullptr, 8));
}

TEST(DiscoveryDatagram, DecodesAnswersByLengthAndType) {
    const std::vector<std::uint8_t> tail = {0x00, 0x90, 0xE8, 0x01, 0x02, 0x03, 192, 168, 1, 10};
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        bool decoded;
        std::uint16_t hardwareId;
    };
    // A 27-byte answer must decode from its first 24 bytes and ignore the 3 extra.
    std::vector<std::uint8_t> longer = answerBytes(0x10, 0x71, tail);
    longer.insert(longer.end(), {0xAA, 0xBB, 0xCC});
    // 23 bytes, one short of a full answer.
    std::vector<std::uint8_t> shorter = answerBytes(0x10, 0x71, tail);
    shorter.pop_back();
    // The id is read low byte first: bytes 0x10 then 0x71 give 0x7110, and swapping them gives
    // 0x1071.
    const Case cases[] = {
        {"DA7110, low byte first", answerBytes(0x10, 0x71, tail), true, 0x7110},
        {"swapped id bytes", answerBytes(0x71, 0x10, tail), true, 0x1071},
        {"VU4511", answerBytes(0x11, 0x45, tail), true, 0x4511},
        {"longer answers read their first 24 bytes", longer, true, 0x7110},
        {"23 bytes are dropped", shorter, false, 0},
        {"empty datagram", {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GatewayAnnouncement out;
        // A sentinel value shows whether a refused answer wrote to the record.
        out.hardwareId = 0xBEEF;
        ASSERT_EQ(c.decoded, DiscoveryDatagram::decodeAnswer(c.bytes.data(), c.bytes.size(), out));
        if (!c.decoded) {
            EXPECT_EQ(0xBEEF, out.hardwareId) << "a refused answer leaves the record alone";
            continue;
        }
        EXPECT_EQ(c.hardwareId, out.hardwareId);
        EXPECT_EQ("00:90:E8:01:02:03", out.mac.toString());
        EXPECT_EQ("192.168.1.10", out.address.toString());
    }
}

TEST(DiscoveryDatagram, AnswerRoundTripsThroughTheDecoder) {
    GatewayAnnouncement gateway;
    gateway.hardwareId = 0x7110;
    gateway.mac.fromString("00:90:E8:00:01:2C");
    gateway.address.fromString("127.0.1.44");
    auto bytes = DiscoveryDatagram::answer(gateway);
    // The encoder puts the id low byte first at offset 12, and the address's first and last octets
    // at offsets 20 and 23.
    EXPECT_EQ(0x10, bytes[12]);
    EXPECT_EQ(0x71, bytes[13]);
    EXPECT_EQ(127, bytes[20]);
    EXPECT_EQ(44, bytes[23]);
    // answer() zero-fills the head that the decoder skips.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0, bytes[i]);
    GatewayAnnouncement back;
    ASSERT_TRUE(DiscoveryDatagram::decodeAnswer(bytes.data(), bytes.size(), back));
    // Equality covers the id, MAC and address, so the decoder rebuilds exactly what answer()
    // encoded.
    EXPECT_EQ(gateway, back);
}
