// Interface records and the network settings section: keys, equality, both written forms
// and the reader's handling of odd session files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/CGNetworkSettings.h"
#include "model/NetworkSetting.h"
#include "support/SectionRoot.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Reads dotted text into an Ipv4Address and records a test failure naming the text when the reader
// refuses it, so a mistyped fixture address is reported instead of passing unnoticed.
Ipv4Address address(const char* text) {
    Ipv4Address value;
    EXPECT_TRUE(value.fromString(text)) << text;
    return value;
}

NetworkSetting record(const std::string& type, std::int32_t num, const char* ip,
                      const char* gateway = "0.0.0.0", const char* mask = "0.0.0.0",
                      bool isStatic = false) {
    NetworkSetting r;
    r.deviceType = type;
    r.deviceNum = num;
    r.networkIP = address(ip);
    r.networkGateway = address(gateway);
    r.networkMask = address(mask);
    r.configType = isStatic;
    return r;
}

NetworkSetting lan() {
    return record("eth", 0, "192.168.1.10", "192.168.1.1", "255.255.255.0", true);
}

// Collects the keys in the order interfaces() yields them, so a comparison with a fixed vector
// also checks the table's ordering.
std::vector<std::string> keys(const CGNetworkSettings& settings) {
    std::vector<std::string> result;
    for (const auto& entry : settings.interfaces())
        result.push_back(entry.first);
    return result;
}

} // namespace

// interfaceKey() is the type text followed by the number in decimal, sign included. For example
// {"ppp", -1} gives "ppp-1", an empty type leaves only "3", and a default record gives "seek0".
TEST(NetworkSettingTest, KeyJoinsTypeAndNumber) {
    struct Case {
        const char* type;
        std::int32_t num;
        const char* key;
    } cases[] = {
        {"eth", 0, "eth0"}, {"seek", 0, "seek0"}, {"eth", 12, "eth12"},
        {"", 3, "3"},       {"ppp", -1, "ppp-1"},
    };
    for (const Case& c : cases) {
        // Each case uses a fresh record, so only type and number differ from the defaults.
        NetworkSetting r;
        r.deviceType = c.type;
        r.deviceNum = c.num;
        EXPECT_EQ(c.key, r.interfaceKey());
    }
    EXPECT_EQ("seek0", NetworkSetting().interfaceKey());
}

TEST(NetworkSettingTest, EqualityIgnoresOnlyTheConfigType) {
    struct Case {
        const char* change;
        std::function<void(NetworkSetting&)> apply;
        bool stillEqual;
    } cases[] = {
        {"configType", [](NetworkSetting& r) { r.configType = !r.configType; }, true},
        {"deviceType", [](NetworkSetting& r) { r.deviceType = "ppp"; }, false},
        {"deviceNum", [](NetworkSetting& r) { r.deviceNum = 1; }, false},
        {"networkIP", [](NetworkSetting& r) { r.networkIP = address("192.168.1.11"); }, false},
        {"networkGateway", [](NetworkSetting& r) { r.networkGateway = address("192.168.1.2"); },
         false},
        {"networkMask", [](NetworkSetting& r) { r.networkMask = address("255.255.0.0"); }, false},
    };
    // Each case starts from a new lan(), changes one field and checks both == and !=, so the two
    // operators cannot disagree.
    for (const Case& c : cases) {
        // Labels any failure with the name of the changed field.
        SCOPED_TRACE(c.change);
        NetworkSetting changed = lan();
        c.apply(changed);
        EXPECT_EQ(c.stillEqual, changed == lan());
        EXPECT_EQ(!c.stillEqual, changed != lan());
    }
}

// After reset() the record matches a default one: type "seek", number 0, every address zero and
// configType false.
TEST(NetworkSettingTest, ResetRestoresTheDefaults) {
    NetworkSetting r = lan();
    r.reset();
    EXPECT_EQ("seek", r.deviceType);
    EXPECT_EQ(0, r.deviceNum);
    EXPECT_EQ(0u, r.networkIP.raw());
    EXPECT_EQ(0u, r.networkGateway.raw());
    EXPECT_EQ(0u, r.networkMask.raw());
    EXPECT_FALSE(r.configType);
}

// setInterface returns true for a new key and also for a replacement. The third call reuses key
// eth0 and replaces the lan() record whole, so configType drops to false. The keys come out as
// eth0 then seek0 even though seek0 was stored first.
TEST(CGNetworkSettingsTest, TableKeepsOneRecordPerKeyInKeyOrder) {
    CGNetworkSettings settings;
    EXPECT_TRUE(settings.setInterface(record("seek", 0, "10.0.0.5")));
    EXPECT_TRUE(settings.setInterface(lan()));
    EXPECT_TRUE(settings.setInterface(record("eth", 0, "192.168.1.99")));
    EXPECT_EQ((std::vector<std::string>{"eth0", "seek0"}), keys(settings));
    NetworkSetting out;
    ASSERT_TRUE(settings.getInterface("eth0", out));
    EXPECT_EQ("192.168.1.99", out.networkIP.toString());
    EXPECT_FALSE(out.configType);
}

TEST(CGNetworkSettingsTest, MissingKeyLeavesTheOutputRecordUntouched) {
    CGNetworkSettings settings;
    settings.setInterface(lan());
    settings.setInterface(record("seek", 0, "10.0.0.5"));
    NetworkSetting out = record("ppp", 4, "1.2.3.4", "5.6.7.8", "255.0.0.0", true);
    EXPECT_FALSE(settings.getInterface("eth1", out));
    EXPECT_EQ(record("ppp", 4, "1.2.3.4", "5.6.7.8", "255.0.0.0"), out);
    EXPECT_TRUE(out.configType);
}

// A copy whose eth0 differs only in configType still compares equal. A different mask, an extra
// key or a missing key each make the tables unequal.
TEST(CGNetworkSettingsTest, EqualityComparesTheTablesRecordByRecord) {
    CGNetworkSettings base;
    base.setInterface(lan());
    base.setInterface(record("seek", 0, "10.0.0.5"));

    CGNetworkSettings dhcp = base;
    NetworkSetting r = lan();
    r.configType = false;
    dhcp.setInterface(r);
    EXPECT_TRUE(base == dhcp);

    CGNetworkSettings otherMask = base;
    r.networkMask = address("255.255.0.0");
    otherMask.setInterface(r);
    EXPECT_TRUE(base != otherMask);

    CGNetworkSettings extra = base;
    extra.setInterface(record("eth", 1, "0.0.0.0"));
    EXPECT_TRUE(base != extra);

    CGNetworkSettings fewer;
    fewer.setInterface(lan());
    EXPECT_TRUE(base != fewer);
}

// The XML form indents by four spaces and puts the attributes in alphabetical order here. The
// stream form keeps the order type, number, config, adds a blank before '>' and does not indent.
TEST(CGNetworkSettingsTest, WritesBothFormsOfARecord) {
    CGNetworkSettings settings;
    settings.setInterface(lan());
    EXPECT_EQ("<network configType=\"STATIC\" deviceNum=\"0\" deviceType=\"eth\">\n"
              "    <networkIP>\n"
              "        192.168.1.10\n"
              "    </networkIP>\n"
              "    <networkGateway>\n"
              "        192.168.1.1\n"
              "    </networkGateway>\n"
              "    <networkMask>\n"
              "        255.255.255.0\n"
              "    </networkMask>\n"
              "</network>\n",
              xmlText(settings));
    EXPECT_EQ("<network deviceType=\"eth\" deviceNum=\"0\" configType=\"STATIC\" >\n"
              "<networkIP>\n"
              "192.168.1.10\n"
              "</networkIP>\n"
              "<networkGateway>\n"
              "192.168.1.1\n"
              "</networkGateway>\n"
              "<networkMask>\n"
              "255.255.255.0\n"
              "</networkMask>\n"
              "</network>\n",
              streamText(settings));
}

// An empty table writes nothing in either form. With two records, eth comes before seek in both
// forms whatever the insertion order, which the test checks by where each deviceType attribute
// starts.
TEST(CGNetworkSettingsTest, WritesRecordsInKeyOrderAndNothingWhenEmpty) {
    CGNetworkSettings settings;
    EXPECT_EQ("", xmlText(settings));
    EXPECT_EQ("", streamText(settings));
    settings.setInterface(record("seek", 0, "10.0.0.5"));
    settings.setInterface(lan());
    for (const std::string& text : {xmlText(settings), streamText(settings)}) {
        std::size_t eth = text.find("deviceType=\"eth\"");
        std::size_t seek = text.find("deviceType=\"seek\"");
        ASSERT_NE(std::string::npos, eth);
        ASSERT_NE(std::string::npos, seek);
        EXPECT_LT(eth, seek);
    }
}

// The records cover an all-ones address and a device type made of XML special characters, which
// must survive escaping on write and come back unchanged on read.
TEST(CGNetworkSettingsTest, RoundTripKeepsEveryRecordAndItsConfigType) {
    CGNetworkSettings original;
    original.setInterface(lan());
    original.setInterface(record("seek", 0, "255.255.255.255"));
    original.setInterface(record("a&b\"<>", 7, "10.1.2.3", "10.1.2.1", "255.255.255.252", true));
    bool parsed = false;
    // roundTrip writes the section, reads it back and reports through parsed whether the reader
    // accepted the text.
    CGNetworkSettings read = roundTrip(original, &parsed);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(original, read);
    // Equality leaves the DHCP/static choice out, so check it on its own.
    for (const auto& entry : original.interfaces()) {
        NetworkSetting r;
        ASSERT_TRUE(read.getInterface(entry.first, r)) << entry.first;
        EXPECT_EQ(entry.second.configType, r.configType) << entry.first;
    }
}

// Each case reads one network element alone. Only the exact text "STATIC" sets the static flag, so
// "static" and "Static" read as DHCP. deviceNum takes its leading digits ("12ab" gives 12, "x"
// gives 0). Missing attributes keep the defaults, so the key is seek0. Blanks around an address
// are dropped. "010" reads as ten, not octal. Empty or blank address text leaves 0.0.0.0. Unknown
// attributes and child elements are ignored.
TEST(CGNetworkSettingsTest, ReaderQuirks) {
    struct Case {
        const char* name;
        const char* inner;
        const char* key;
        bool isStatic;
        const char* ip;
    } cases[] = {
        {"STATIC", R"(<network deviceType="eth" deviceNum="0" configType="STATIC"/>)", "eth0", true,
         "0.0.0.0"},
        {"lower-case static", R"(<network deviceType="eth" deviceNum="0" configType="static"/>)",
         "eth0", false, "0.0.0.0"},
        {"mixed-case static", R"(<network deviceType="eth" deviceNum="0" configType="Static"/>)",
         "eth0", false, "0.0.0.0"},
        {"digits then letters", R"(<network deviceType="eth" deviceNum="12ab"/>)", "eth12", false,
         "0.0.0.0"},
        {"no digits", R"(<network deviceType="eth" deviceNum="x"/>)", "eth0", false, "0.0.0.0"},
        {"no attributes", "<network/>", "seek0", false, "0.0.0.0"},
        {"unknown attribute", R"(<network deviceType="eth" speed="100"/>)", "eth0", false,
         "0.0.0.0"},
        {"blanks around the address",
         "<network deviceType=\"eth\"><networkIP> \n\t10.1.2.3\r\n </networkIP></network>", "eth0",
         false, "10.1.2.3"},
        {"all ones", "<network><networkIP>255.255.255.255</networkIP></network>", "seek0", false,
         "255.255.255.255"},
        {"leading zeros are decimal", "<network><networkIP>10.000.001.010</networkIP></network>",
         "seek0", false, "10.0.1.10"},
        {"empty address", "<network><networkIP></networkIP></network>", "seek0", false, "0.0.0.0"},
        {"blank address", "<network><networkIP> \n </networkIP></network>", "seek0", false,
         "0.0.0.0"},
        {"unknown child is skipped",
         "<network><speed>100</speed><networkIP>10.0.0.7</networkIP></network>", "seek0", false,
         "10.0.0.7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool parsed = false;
        CGNetworkSettings read = readSection<CGNetworkSettings>(c.inner, &parsed);
        EXPECT_TRUE(parsed);
        // Every case must produce exactly one record, so no odd input splits into two records or
        // is lost.
        EXPECT_EQ(1u, read.interfaces().size());
        NetworkSetting r;
        ASSERT_TRUE(read.getInterface(c.key, r));
        EXPECT_EQ(c.isStatic, r.configType);
        EXPECT_EQ(c.ip, r.networkIP.toString());
    }
}

// Text that is no address ends the read: the record is never taken for another address.
TEST(CGNetworkSettingsTest, TextThatIsNoAddressIsARefusedRead) {
    // The cases are an octet above 255, a short second address following a valid one, a
    // hexadecimal mask, and trailing text after a gateway.
    for (const char* inner : {
             "<network><networkIP>300.1.1.1</networkIP></network>",
             "<network><networkIP>10.0.0.1</networkIP><networkIP>127.1</networkIP></network>",
             "<network><networkMask>0xffffff00</networkMask></network>",
             "<network><networkGateway>10.0.0.1 x</networkGateway></network>",
         }) {
        SCOPED_TRACE(inner);
        // parsed starts true, so the test only passes if the reader itself reports the refusal.
        bool parsed = true;
        readSection<CGNetworkSettings>(inner, &parsed);
        EXPECT_FALSE(parsed);
    }
}

// Both elements have key eth0. The later one replaces the earlier completely, including
// configType, which goes from STATIC back to false.
TEST(CGNetworkSettingsTest, LaterRecordWithTheSameKeyReplacesTheEarlier) {
    CGNetworkSettings read = readSection<CGNetworkSettings>(
        R"(<network deviceType="eth" deviceNum="0" configType="STATIC">)"
        "<networkIP>10.0.0.1</networkIP></network>"
        R"(<network deviceType="eth" deviceNum="0" configType="DHCP">)"
        "<networkIP>10.0.0.2</networkIP></network>");
    ASSERT_EQ(1u, read.interfaces().size());
    NetworkSetting r;
    ASSERT_TRUE(read.getInterface("eth0", r));
    EXPECT_EQ("10.0.0.2", r.networkIP.toString());
    EXPECT_FALSE(r.configType);
}

// The second element gives only deviceNum. It comes out as seek3 with zero addresses and DHCP, so
// none of the first record's type, addresses or static flag carries over into it.
TEST(CGNetworkSettingsTest, EachRecordStartsFromTheDefaults) {
    CGNetworkSettings read = readSection<CGNetworkSettings>(
        R"(<network deviceType="eth" deviceNum="0" configType="STATIC">)"
        "<networkIP>10.0.0.1</networkIP><networkGateway>10.0.0.254</networkGateway>"
        "<networkMask>255.0.0.0</networkMask></network>"
        R"(<network deviceNum="3"/>)");
    NetworkSetting r;
    ASSERT_TRUE(read.getInterface("seek3", r));
    EXPECT_EQ(record("seek", 3, "0.0.0.0"), r);
    EXPECT_FALSE(r.configType);
    EXPECT_EQ((std::vector<std::string>{"eth0", "seek3"}), keys(read));
}

// Drives the parser callbacks by hand. Outside a read, address and unrelated elements return
// NotClaimedInactive. "network" opens a read. While the read is open, a nested network element or
// text directly inside it returns NotClaimedActive. Text inside an address child is claimed and
// joined, so " 255.255" plus ".240.0\n" becomes 255.255.240.0. A mismatched end tag returns
// NotClaimedActive. Closing network returns Completed and stores the record as seek0, since no
// attributes were given.
TEST(CGNetworkSettingsTest, ClaimsOnlyItsElementsWhereTheyBelong) {
    using R = DocParserChild::Result;
    CGNetworkSettings settings;
    AttributeList none;
    EXPECT_EQ(R::NotClaimedInactive, settings.startElement("networkIP", none));
    EXPECT_EQ(R::NotClaimedInactive, settings.startElement("firewall", none));
    EXPECT_EQ(R::Claimed, settings.startElement("network", none));
    EXPECT_EQ(R::NotClaimedActive, settings.startElement("network", none));
    EXPECT_EQ(R::NotClaimedActive, settings.characters("text of network itself"));
    EXPECT_EQ(R::Claimed, settings.startElement("networkMask", none));
    // Character data may arrive in pieces.
    EXPECT_EQ(R::Claimed, settings.characters(" 255.255"));
    EXPECT_EQ(R::Claimed, settings.characters(".240.0\n"));
    EXPECT_EQ(R::NotClaimedActive, settings.endElement("networkIP"));
    EXPECT_EQ(R::Claimed, settings.endElement("networkMask"));
    EXPECT_EQ(R::Completed, settings.endElement("network"));
    EXPECT_FALSE(settings.isActive());
    NetworkSetting r;
    ASSERT_TRUE(settings.getInterface("seek0", r));
    EXPECT_EQ("255.255.240.0", r.networkMask.toString());

    // An address element outside "network" reaches nobody.
    CGNetworkSettings stray = readSection<CGNetworkSettings>("<networkIP>1.2.3.4</networkIP>");
    EXPECT_TRUE(stray.interfaces().empty());
}

TEST(CGNetworkSettingsTest, CopyStartsFreshWhileAssignmentContinuesAnUnfinishedRead) {
    CGNetworkSettings reading;
    reading.setInterface(lan());
    AttributeList attributes;
    attributes.add("deviceType", "eth");
    attributes.add("deviceNum", "1");
    reading.startElement("network", attributes);
    AttributeList none;
    reading.startElement("networkIP", none);
    reading.characters("10.9.9.9");

    CGNetworkSettings copy(reading);
    CGNetworkSettings assigned;
    assigned = reading;
    // The copy equals the source because the unfinished eth1 is not in the source's table yet.
    EXPECT_EQ(reading, copy);
    EXPECT_FALSE(copy.isActive());
    EXPECT_TRUE(assigned.isActive());

    EXPECT_EQ(DocParserChild::NotClaimedInactive, copy.endElement("networkIP"));
    EXPECT_EQ(DocParserChild::Claimed, assigned.endElement("networkIP"));
    EXPECT_EQ(DocParserChild::Completed, assigned.endElement("network"));
    NetworkSetting r;
    EXPECT_FALSE(copy.getInterface("eth1", r));
    ASSERT_TRUE(assigned.getInterface("eth1", r));
    EXPECT_EQ("10.9.9.9", r.networkIP.toString());
    EXPECT_TRUE(assigned.getInterface("eth0", r));
}

// reset() during a read clears the table and the read, leaving a value equal to a
// default-constructed one.
TEST(CGNetworkSettingsTest, ResetEmptiesTheTableAndEndsARead) {
    CGNetworkSettings settings;
    settings.setInterface(lan());
    AttributeList none;
    settings.startElement("network", none);
    settings.reset();
    EXPECT_TRUE(settings.interfaces().empty());
    EXPECT_FALSE(settings.isActive());
    EXPECT_EQ(CGNetworkSettings(), settings);
}
