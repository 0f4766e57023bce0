// Checking the gateways' debug datagrams and making their text safe to show.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/DebugDatagram.h"

using namespace kelmot;
using Kind = DebugDatagram::Kind;

namespace {

// The checksum is the XOR of every text byte, appended as one last byte. For "ABC", 0x41^0x42^0x43
// = 0x40, which is the first case below.
std::string withChecksum(const std::string& text) {
    unsigned char sum = 0;
    for (char c : text)
        sum ^= static_cast<unsigned char>(c);
    return text + static_cast<char>(sum);
}

} // namespace

TEST(DebugDatagramTest, ChecksIntegrityAndCutsTheText) {
    using namespace std::string_literals;
    // A single zero byte counts as empty text with checksum 0, so it is a Message. A lone "A" must
    // equal the empty text's checksum 0 and does not, so it is Garbled. Backslash becomes \x5C, so
    // escaped output cannot be confused with a real escape.
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        const char* text;
    } cases[] = {
        {"ABC and 0x40", "ABC\x40", Kind::Message, "ABC"},
        {"last byte changed", "ABC\x41", Kind::Garbled, ""},
        {"text byte changed", "ABD\x40", Kind::Garbled, ""},
        {"single zero byte", "\0"s, Kind::Message, ""},
        {"single non-zero byte", "A", Kind::Garbled, ""},
        {"nothing", "", Kind::Empty, ""},
        {"zero-terminated text", withChecksum("up 5s\0"s), Kind::Message, "up 5s"},
        {"text ends at the first zero", withChecksum("one\0two"s), Kind::Message, "one"},
        {"line breaks escaped", withChecksum("a\r\nb"), Kind::Message, "a\\x0D\\x0Ab"},
        {"high bytes escaped", withChecksum("\xff\x80~"), Kind::Message, "\\xFF\\x80~"},
        {"backslash escaped", withChecksum("\\x1B"), Kind::Message, "\\x5Cx1B"},
    };
    for (const Case& c : cases) {
        // Starts with leftover text, so the cases expecting "" prove that read clears it even for
        // Garbled and Empty datagrams.
        std::string text = "left over";
        EXPECT_EQ(c.kind, DebugDatagram::read(c.bytes, text)) << c.name;
        EXPECT_EQ(c.text, text) << c.name;
    }
}

TEST(DebugDatagramTest, TakesOnlyTheFirst512Bytes) {
    // The checksum is the 512th byte; what follows is not part of the datagram.
    std::string bytes = withChecksum(std::string(511, 'x')) + "tail";
    std::string text;
    ASSERT_EQ(Kind::Message, DebugDatagram::read(bytes, text));
    EXPECT_EQ(std::string(511, 'x'), text);

    // Only the first 512 bytes are checked. Those are "a" and 510 'x', whose XOR is 'a' (0x61)
    // because the 'x' bytes cancel in pairs. The 512th byte is 'x' (0x78), so the datagram is
    // Garbled.
    std::string whole = withChecksum("a" + std::string(599, 'x'));
    EXPECT_EQ(Kind::Garbled, DebugDatagram::read(whole, text));
}
