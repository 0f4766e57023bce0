// Connection sharing: the gateway's "firewall.cfg" line both ways and the session form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "model/CGFirewallSettings.h"
#include "support/SectionRoot.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Builds settings with the NAT flag and shared interface name set directly.
CGFirewallSettings sharing(bool on, const std::string& interfaceName) {
    CGFirewallSettings settings;
    settings.setNatEnabled(on);
    settings.setSharedIF(interfaceName);
    return settings;
}

} // namespace

// With sharing on, the line is `NAT|name|`. With sharing off it is always `NAT|lo|`, whatever the
// name. Sharing on with an empty name or one holding `|` or a line end returns false and writes
// nothing, while CR, NUL and high bytes pass through.
TEST(CGFirewallSettingsTest, WritesTheFirewallLine) {
    struct Case {
        bool on;
        std::string sharedIF;
        bool written;
        std::string line;
    } cases[] = {
        {true, "eth0", true, "NAT|eth0|\n"},
        {true, "ppp0", true, "NAT|ppp0|\n"},
        {true, "lo", true, "NAT|lo|\n"},
        {false, "eth0", true, "NAT|lo|\n"},
        {false, "", true, "NAT|lo|\n"},
        {false, "a|b\n", true, "NAT|lo|\n"},
        // Any other byte goes back as the gateway reported it.
        {true, "eth\x01", true, "NAT|eth\x01|\n"},
        {true, "eth\xE9", true, "NAT|eth\xE9|\n"},
        {true, "eth0\r", true, "NAT|eth0\r|\n"},
        {true, std::string("e\0h", 3), true, std::string("NAT|e\0h|\n", 9)},
        // Sharing on with a name the line cannot carry is refused, not sent.
        {true, "", false, ""},
        {true, "eth0|ppp0", false, ""},
        {true, "eth0\nFLUSH", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sharedIF);
        std::ostringstream out;
        // Both the return value and the exact bytes in the stream are checked.
        EXPECT_EQ(c.written, sharing(c.on, c.sharedIF).writeFirewallFile(out));
        EXPECT_EQ(c.line, out.str());
    }
}

// A stream already in a bad state yields false, whether sharing is on or off.
TEST(CGFirewallSettingsTest, WritingIntoAFailedStreamReportsFailure) {
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(sharing(true, "eth0").writeFirewallFile(out));
    EXPECT_FALSE(sharing(false, "").writeFirewallFile(out));
}

// Only the first line is split on `|`. Sharing turns on only for the exact command `NAT` with a
// non-empty second piece; anything else clears the flag and name. Every read prints the two pieces
// on the error stream as `cmdPtr <command> ifPtr <interface>`.
TEST(CGFirewallSettingsTest, ReadsTheFirstFirewallLine) {
    // 130 bytes make the line longer than the 127 that are kept. After the 4 bytes of `NAT|`, 123
    // name bytes remain.
    const std::string longName(130, 'e');
    struct Case {
        const char* name;
        std::string text;
        bool on;
        std::string sharedIF;
        std::string trace;
    } cases[] = {
        {"eth0", "NAT|eth0|\n", true, "eth0", "cmdPtr NAT ifPtr eth0\n"},
        {"loopback", "NAT|lo|\n", true, "lo", "cmdPtr NAT ifPtr lo\n"},
        {"no trailing bar or line end", "NAT|ppp0", true, "ppp0", "cmdPtr NAT ifPtr ppp0\n"},
        {"other command", "FWD|eth0|\n", false, "", "cmdPtr FWD ifPtr eth0\n"},
        {"lower-case command", "nat|eth0|\n", false, "", "cmdPtr nat ifPtr eth0\n"},
        {"no bar", "NAT\n", false, "", "cmdPtr NAT ifPtr \n"},
        {"empty interface", "NAT||\n", false, "", "cmdPtr NAT ifPtr \n"},
        {"empty command", "|eth0|\n", false, "", "cmdPtr  ifPtr eth0\n"},
        {"empty text", "", false, "", "cmdPtr  ifPtr \n"},
        {"empty first line", "\nNAT|eth0|\n", false, "", "cmdPtr  ifPtr \n"},
        {"second line ignored", "FWD|x|\nNAT|eth0|\n", false, "", "cmdPtr FWD ifPtr x\n"},
        {"only the first line counts", "NAT|eth0|\nNAT|ppp0|\n", true, "eth0",
         "cmdPtr NAT ifPtr eth0\n"},
        {"third piece ignored", "NAT|eth0|ppp0|\n", true, "eth0", "cmdPtr NAT ifPtr eth0\n"},
        {"line cut at 127", "NAT|" + longName + "|\n", true, longName.substr(0, 123),
         "cmdPtr NAT ifPtr " + longName.substr(0, 123) + "\n"},
        {"carriage return after the bar", "NAT|eth0|\r\n", true, "eth0", "cmdPtr NAT ifPtr eth0\n"},
        // Names are taken as the gateway sends them; the session file keeps every byte.
        {"control byte", "NAT|et\x01h0|\n", true, "et\x01h0", "cmdPtr NAT ifPtr et\x01h0\n"},
        {"carriage return in the name", "NAT|eth0\r\n", true, "eth0\r",
         "cmdPtr NAT ifPtr eth0\r\n"},
        {"high byte", "NAT|eth\xE9|\n", true, "eth\xE9", "cmdPtr NAT ifPtr eth\xE9\n"},
        {"null byte", std::string("NAT|e\0h|\n", 9), true, std::string("e\0h", 3),
         std::string("cmdPtr NAT ifPtr e\0h\n", 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whatever was held before is replaced.
        CGFirewallSettings settings = sharing(true, "ppp9");
        std::istringstream in(c.text);
        TraceCapture capture;
        // The read reports success for every case, even empty or malformed text.
        EXPECT_TRUE(settings.readFirewallFile(in));
        EXPECT_EQ(c.on, settings.isNatEnabled());
        EXPECT_EQ(c.sharedIF, settings.getSharedIF());
        EXPECT_EQ(c.trace, capture.err());
        EXPECT_EQ("", capture.out());
    }
}

// This covers the 254 byte values other than `|` and line feed, NUL and CR included, in pieces of
// 100, 100 and 54. Each piece fits within the 127-byte line, so no name gets cut.
TEST(CGFirewallSettingsTest, WrittenLineReadsBackAsTheSameSetting) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        if (b != '|' && b != '\n') everyByte += static_cast<char>(b);
    for (const CGFirewallSettings& original :
         {sharing(true, "eth0"), sharing(true, "ppp0"), sharing(true, everyByte.substr(0, 100)),
          sharing(true, everyByte.substr(100, 100)), sharing(true, everyByte.substr(200))}) {
        std::stringstream file;
        ASSERT_TRUE(original.writeFirewallFile(file));
        CGFirewallSettings read;
        TraceCapture quiet;
        // Only equality is checked here; the read's result is left unchecked.
        read.readFirewallFile(file);
        EXPECT_EQ(original, read);
    }
}

// The indented XML form puts a line break before the closing tag, and the unindented form does
// not. The stream form writes a self-closing element. Default settings show `natEnabled="false"`
// with an empty `sharedIF`.
TEST(CGFirewallSettingsTest, WritesBothSessionForms) {
    EXPECT_EQ("<firewall natEnabled=\"true\" sharedIF=\"ppp0\">\n</firewall>\n",
              xmlText(sharing(true, "ppp0")));
    EXPECT_EQ("<firewall natEnabled=\"true\" sharedIF=\"ppp0\"></firewall>\n",
              xmlText(sharing(true, "ppp0"), false));
    EXPECT_EQ("<firewall natEnabled=\"false\" sharedIF=\"\" />\n",
              streamText(CGFirewallSettings()));
    EXPECT_EQ("<firewall natEnabled=\"true\" sharedIF=\"eth0\" />\n",
              streamText(sharing(true, "eth0")));
}

// Unlike the firewall line, the session form keeps the name when sharing is off, and it carries
// quotes, ampersands, angle brackets and tabs back intact.
TEST(CGFirewallSettingsTest, RoundTripKeepsBothSettings) {
    for (const CGFirewallSettings& original :
         {sharing(true, "eth0"), sharing(false, "eth0"), sharing(false, ""), sharing(true, "lo"),
          sharing(true, "a&b\"<'>\tc")}) {
        SCOPED_TRACE(original.getSharedIF());
        bool parsed = false;
        CGFirewallSettings read = roundTrip(original, &parsed);
        EXPECT_TRUE(parsed);
        EXPECT_EQ(original, read);
    }
}

// `natEnabled` counts only as exact `true`. `sharedIF` is kept untrimmed. Unknown attributes and
// text content are ignored, and a later element overrides only the attributes it has. A nested
// `firewall` element is not claimed.
TEST(CGFirewallSettingsTest, ReaderQuirks) {
    struct Case {
        const char* name;
        const char* inner;
        bool on;
        const char* sharedIF;
    } cases[] = {
        {"true", R"(<firewall natEnabled="true" sharedIF="eth0"/>)", true, "eth0"},
        {"upper-case TRUE", R"(<firewall natEnabled="TRUE" sharedIF="eth0"/>)", false, "eth0"},
        {"yes", R"(<firewall natEnabled="yes" sharedIF="eth0"/>)", false, "eth0"},
        {"interface kept as written", R"(<firewall natEnabled="true" sharedIF=" ppp0 "/>)", true,
         " ppp0 "},
        {"no attributes", "<firewall/>", false, ""},
        {"unknown attribute", R"(<firewall natEnabled="true" mode="x"/>)", true, ""},
        {"content ignored", R"(<firewall natEnabled="true">eth0</firewall>)", true, ""},
        {"later element wins",
         R"(<firewall natEnabled="true" sharedIF="eth0"/>)"
         R"(<firewall natEnabled="false" sharedIF="ppp0"/>)",
         false, "ppp0"},
        // Attributes missing from a later element keep what the earlier one set.
        {"missing attribute keeps the value",
         R"(<firewall natEnabled="true" sharedIF="eth0"/>)"
         R"(<firewall sharedIF="ppp0"/>)",
         true, "ppp0"},
        {"nested element not claimed",
         R"(<firewall natEnabled="true" sharedIF="eth0"><firewall sharedIF="ppp0"/></firewall>)",
         true, "eth0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool parsed = false;
        CGFirewallSettings read = readSection<CGFirewallSettings>(c.inner, &parsed);
        EXPECT_TRUE(parsed);
        EXPECT_EQ(c.on, read.isNatEnabled());
        EXPECT_EQ(c.sharedIF, read.getSharedIF());
    }
}

// Once a `firewall` element is claimed, a second start returns `NotClaimedActive`. The copy
// constructor takes the values but not the open read, so the copy ends as `NotClaimedInactive`.
// Assignment carries the open read, so its `endElement` completes it.
TEST(CGFirewallSettingsTest, CopyStartsFreshWhileAssignmentContinuesAnUnfinishedRead) {
    CGFirewallSettings reading;
    AttributeList attributes;
    attributes.add("natEnabled", "true");
    attributes.add("sharedIF", "ppp0");
    ASSERT_EQ(DocParserChild::Claimed, reading.startElement("firewall", attributes));
    AttributeList none;
    EXPECT_EQ(DocParserChild::NotClaimedActive, reading.startElement("firewall", none));

    CGFirewallSettings copy(reading);
    CGFirewallSettings assigned;
    assigned = reading;
    EXPECT_EQ(sharing(true, "ppp0"), copy);
    EXPECT_EQ(sharing(true, "ppp0"), assigned);
    EXPECT_FALSE(copy.isActive());
    EXPECT_EQ(DocParserChild::NotClaimedInactive, copy.endElement("firewall"));
    EXPECT_EQ(DocParserChild::Completed, assigned.endElement("firewall"));

    assigned.reset();
    EXPECT_EQ(CGFirewallSettings(), assigned);
    EXPECT_FALSE(assigned.isNatEnabled());
    EXPECT_EQ("", assigned.getSharedIF());
}

// The name counts even when sharing is off, so two disabled settings with different names differ.
TEST(CGFirewallSettingsTest, EqualityComparesBothSettings) {
    EXPECT_TRUE(sharing(true, "eth0") == sharing(true, "eth0"));
    EXPECT_TRUE(sharing(true, "eth0") != sharing(false, "eth0"));
    EXPECT_TRUE(sharing(true, "eth0") != sharing(true, "ppp0"));
    EXPECT_TRUE(sharing(false, "eth0") != sharing(false, ""));
}
