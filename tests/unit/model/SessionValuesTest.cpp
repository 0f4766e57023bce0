// Every value a session can hold comes back from a save and reopen, whatever its bytes, and
// a second save of what was read writes the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "model/Trim.h"
#include "platform/Clock.h"
#include "support/AddressTexts.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// One hour ahead of UTC, so windows listed in local time are ordered differently from UTC.
const FixedClock clockUtcPlusOne(1700000000, 60);

// Markup, blanks inside the text, and UTF-8 of two, three and four bytes.
const std::vector<std::string> pieces = {"&",
                                         "<",
                                         ">",
                                         "\"",
                                         "'",
                                         "]]>",
                                         "\t",
                                         "\r",
                                         "\n",
                                         "\r\n",
                                         " ",
                                         "&amp;",
                                         "&#65;",
                                         "<![CDATA[",
                                         "-->",
                                         "\xC3\xA9",
                                         "\xE2\x82\xAC",
                                         "\xF0\x9D\x84\x9E",
                                         "\x7F",
                                         "=",
                                         "|"};

// Exactly `length` bytes that start and end with a letter (element text is trimmed) and
// hold every piece, as often as the length allows; `seed` varies the order.
std::string loaded(std::size_t length, std::size_t seed) {
    std::string text = "A";
    for (std::size_t i = seed; text.size() + 1 < length; ++i) {
        const std::string& piece = pieces[i % pieces.size()];
        if (text.size() + piece.size() + 1 > length) {
            text += 'x';
            continue;
        }
        text += piece;
    }
    if (text.size() < length) text += 'z';
    return text;
}

Device daDevice(const std::string& mac) {
    Device d;
    d.setMac(macOf(mac));
    DeviceType type;
    type.setCode(DeviceType::DA7110);
    d.setType(type);
    return d;
}

NetworkSetting networkRecord(const std::string& type, std::int32_t number, std::uint32_t ip,
                             std::uint32_t gateway, std::uint32_t mask, bool isStatic) {
    NetworkSetting r;
    r.deviceType = type;
    r.deviceNum = number;
    r.networkIP.setRaw(ip);
    r.networkGateway.setRaw(gateway);
    r.networkMask.setRaw(mask);
    r.configType = isStatic;
    return r;
}

// Field limits: the modem page takes 32 characters for the APN, user name, password and
// number; a package's name and version text holds up to 285; "firewall.cfg" carries a
// shared interface of up to 122 (a 127-character line). The custom modem fields have no
// limit: 1000 bytes cross several of the reader's 256-byte chunks.
constexpr std::size_t kModemField = 32;
constexpr std::size_t kPackageName = 285;
constexpr std::size_t kSharedIF = 122;
constexpr std::size_t kLongText = 1000;

// Every section at its largest: four accounts, 24 dial windows, ten packages, records with
// every kind of address and number, sharing on.
Device fullest() {
    Device d = daDevice("00:00:00:00:00:01");

    CGModemAccounts accounts;
    ModemAccount gprs;
    gprs.accountNum = 0;
    gprs.advanced = true; // kept as an attribute even though a GPRS account has no options
    gprs.modemAPN = loaded(kModemField, 0);
    accounts.setAccount(gprs);
    ModemAccount plain;
    plain.accountNum = 1;
    plain.accountType = false;
    plain.modemNumber = loaded(kModemField, 1);
    plain.modemUsername = loaded(kModemField, 2);
    plain.modemPassword = loaded(kModemField, 3);
    accounts.setAccount(plain);
    ModemAccount inverted = plain;
    inverted.accountNum = 2;
    inverted.advanced = true;
    inverted.testDialtone = false;
    inverted.testBusy = false;
    inverted.testCarrier = false;
    inverted.usePulseDial = true;
    inverted.custATCmd = loaded(kLongText, 4);
    inverted.custATResponse = loaded(kLongText, 5);
    inverted.custUnamePrompt = loaded(kLongText, 6);
    inverted.custPasswordPrompt = loaded(kLongText, 7);
    accounts.setAccount(inverted);
    ModemAccount emptyAdvanced;
    emptyAdvanced.accountNum = 3;
    emptyAdvanced.accountType = false;
    emptyAdvanced.advanced = true;
    emptyAdvanced.testBusy = false;
    accounts.setAccount(emptyAdvanced);
    d.setModemAccounts(accounts);

    CGDialTimes times = d.getDialTimes();
    times.setDialType(true);
    times.setOnBootDial(15);
    // 24 windows that overlap in no order; the last runs past midnight.
    for (int hour = 0; hour < 23; ++hour)
        EXPECT_TRUE(times.addInterval(DialInterval(hour * 60 + 10, 40)));
    EXPECT_TRUE(times.addInterval(DialInterval(1400, 45)));
    d.setDialTimes(times);

    CGNetworkSettings network;
    network.setInterface(networkRecord("seek", 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, false));
    network.setInterface(networkRecord("eth", 0, 0x0100000Au, 0xFE00000Au, 0x00FFFFFFu, true));
    network.setInterface(
        networkRecord("eth", std::numeric_limits<std::int32_t>::max(), 0x01020304u, 0, 0, true));
    network.setInterface(networkRecord(loaded(40, 8), std::numeric_limits<std::int32_t>::min(), 0,
                                       0xFFFFFFFFu, 0, true));
    d.setNetworkSettings(network);

    CGApplications apps;
    for (std::uint32_t slot = 0; slot < 10; ++slot)
        apps.setEntry(ApplicationEntry{slot, slot % 2 == 0, loaded(kPackageName, slot)});
    d.setApplications(apps);

    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF(loaded(kSharedIF, 9));
    d.setFirewallSettings(sharing);
    return d;
}

// The other ends of the ranges: nothing in the lists, sharing off with an interface kept,
// an always-on schedule in UTC with a whole-day window, the smallest dial-on-boot value.
Device emptiest() {
    Device d = daDevice("FF:FF:FF:FF:FF:FF");
    CGDialTimes times = d.getDialTimes();
    times.setDialType(false);
    times.setDisplayInUTC(true);
    times.setOnBootDial(std::numeric_limits<std::int32_t>::min());
    times.addInterval(DialInterval(0, 1440));
    d.setDialTimes(times);
    CGFirewallSettings sharing;
    sharing.setNatEnabled(false);
    sharing.setSharedIF(" ppp0 \t");
    d.setFirewallSettings(sharing);
    return d;
}

// Extreme numbers and empty texts.
Device extremes() {
    Device d = daDevice("00:90:E8:7F:80:FF");
    CGDialTimes times = d.getDialTimes();
    times.setOnBootDial(std::numeric_limits<std::int32_t>::max());
    times.addInterval(DialInterval(1439, 1));
    times.addInterval(DialInterval(0, 1439));
    d.setDialTimes(times);
    CGApplications apps;
    apps.setEntry(ApplicationEntry{0, false, ""});
    apps.setEntry(ApplicationEntry{std::numeric_limits<std::uint32_t>::max(), true, "unknown"});
    d.setApplications(apps);
    CGModemAccounts accounts;
    ModemAccount emptyGprs;
    emptyGprs.accountNum = 3;
    accounts.setAccount(emptyGprs);
    d.setModemAccounts(accounts);
    CGNetworkSettings network;
    network.setInterface(networkRecord("", -1, 0, 0, 0, false));
    d.setNetworkSettings(network);
    return d;
}

KelmotSettings everyValue() {
    KelmotSettings session;
    EXPECT_TRUE(session.storeDevice(fullest()));
    EXPECT_TRUE(session.storeDevice(emptiest()));
    EXPECT_TRUE(session.storeDevice(extremes()));
    return session;
}

KelmotSettings reopen(const std::string& path) {
    KelmotSettings read;
    EXPECT_TRUE(SessionFile::load(path, read)) << path;
    return read;
}

// Section by section, so a failure names what was lost; network records also by their
// DHCP/static choice, which record equality leaves out.
void expectSameDevices(const KelmotSettings& expected, const KelmotSettings& actual) {
    ASSERT_EQ(expected.macList(), actual.macList());
    for (const MacAddress& mac : expected.macList()) {
        SCOPED_TRACE(mac.toString());
        Device a;
        Device b;
        ASSERT_TRUE(expected.findDevice(mac, a));
        ASSERT_TRUE(actual.findDevice(mac, b));
        EXPECT_EQ(a.getType(), b.getType());
        EXPECT_TRUE(a.getDialTimes() == b.getDialTimes()) << "dial times";
        EXPECT_EQ(a.getDialTimes().getIntervals(), b.getDialTimes().getIntervals());
        EXPECT_EQ(a.getDialTimes().getOnBootDial(), b.getDialTimes().getOnBootDial());
        const CGModemAccounts wantedAccounts = a.getModemAccounts();
        const CGModemAccounts gotAccounts = b.getModemAccounts();
        for (std::uint32_t n = 0; n <= CGModemAccounts::kMaxAccountNum; ++n) {
            auto wanted = wantedAccounts.accounts().find(n);
            auto got = gotAccounts.accounts().find(n);
            ASSERT_EQ(wanted == wantedAccounts.accounts().end(),
                      got == gotAccounts.accounts().end())
                << "account " << n;
            if (got == gotAccounts.accounts().end()) continue;
            const ModemAccount& w = wanted->second;
            const ModemAccount& g = got->second;
            EXPECT_EQ(w.modemAPN, g.modemAPN) << "account " << n;
            EXPECT_EQ(w.modemNumber, g.modemNumber) << "account " << n;
            EXPECT_EQ(w.modemUsername, g.modemUsername) << "account " << n;
            EXPECT_EQ(w.modemPassword, g.modemPassword) << "account " << n;
            EXPECT_EQ(w.custATCmd, g.custATCmd) << "account " << n;
            EXPECT_EQ(w.custATResponse, g.custATResponse) << "account " << n;
            EXPECT_EQ(w.custUnamePrompt, g.custUnamePrompt) << "account " << n;
            EXPECT_EQ(w.custPasswordPrompt, g.custPasswordPrompt) << "account " << n;
            EXPECT_TRUE(w == g) << "account " << n << " flags";
        }
        const CGNetworkSettings network = a.getNetworkSettings();
        const CGNetworkSettings readNetwork = b.getNetworkSettings();
        const auto& records = network.interfaces();
        const auto& readRecords = readNetwork.interfaces();
        ASSERT_EQ(records.size(), readRecords.size());
        for (auto r = records.begin(), s = readRecords.begin(); r != records.end(); ++r, ++s) {
            EXPECT_EQ(r->first, s->first);
            EXPECT_TRUE(r->second == s->second) << r->first;
            EXPECT_EQ(r->second.configType, s->second.configType) << r->first;
        }
        const CGApplications applications = a.getApplications();
        const CGApplications readApplications = b.getApplications();
        const auto& apps = applications.entries();
        const auto& readApps = readApplications.entries();
        ASSERT_EQ(apps.size(), readApps.size());
        for (auto e = apps.begin(), f = readApps.begin(); e != apps.end(); ++e, ++f) {
            EXPECT_EQ(e->first, f->first);
            EXPECT_EQ(e->second.active, f->second.active) << e->first;
            EXPECT_EQ(e->second.name, f->second.name) << e->first;
        }
        EXPECT_EQ(a.getFirewallSettings().getSharedIF(), b.getFirewallSettings().getSharedIF());
        EXPECT_EQ(a.getFirewallSettings().isNatEnabled(), b.getFirewallSettings().isNatEnabled());
        EXPECT_TRUE(a == b);
    }
    EXPECT_TRUE(expected == actual);
}

} // namespace

TEST(SessionValuesTest, EveryValueSurvivesASaveAndASecondSaveWritesTheSameBytes) {
    ScopedClock clock(clockUtcPlusOne);
    TempDir dir;
    const std::string path = dir.path("all.klx");
    const KelmotSettings session = everyValue();
    ASSERT_EQ(3u, session.deviceCount());

    std::string error;
    ASSERT_TRUE(SessionFile::save(session, path, error)) << error;
    const std::string first = TempDir::read(path);
    const KelmotSettings read = reopen(path);
    expectSameDevices(session, read);
    EXPECT_FALSE(read.isModified());

    ASSERT_TRUE(SessionFile::save(read, path, error)) << error;
    EXPECT_EQ(first, TempDir::read(path));
    // The file is US-ASCII whatever the values hold.
    for (unsigned char c : first)
        ASSERT_TRUE(c < 0x80 && (c >= 0x20 || c == '\n' || c == '\t')) << "byte " << int(c);
}

TEST(SessionValuesTest, OnlyDA7110DevicesEnterASession) {
    TraceCapture trace;
    KelmotSettings session;
    for (std::int32_t code : {DeviceType::Unknown, DeviceType::VU4511, DeviceType::DA7110}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(code == DeviceType::DA7110,
                  session.storeDevice(gateway("00:90:E8:00:00:05", "", code)));
    }
    EXPECT_EQ(1u, session.deviceCount());
}

// Values of any bytes come back exactly: blanks around element text (every modem field
// and package name) and around attribute values (the shared interface), control and zero
// bytes, bytes of no UTF-8, characters of the reserved range.
TEST(SessionValuesTest, ValuesOfAnyBytesComeBackExactly) {
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    const std::string cases[] = {
        " \t\r\n padded \r\n\t ",
        std::string("a\x01"
                    "b\x1F",
                    4),
        "\bx\b",
        std::string("a\0b", 3),
        "a\x7F",
        "caf\xE9",
        "\xEF\xBF\xBE",
        "\xEE\x80\x80\xEE\x83\xBF",
        everyByte,
    };
    ScopedClock clock(clockUtcPlusOne);
    TempDir dir;
    for (const std::string& value : cases) {
        SCOPED_TRACE(::testing::PrintToString(value));
        Device d = daDevice("00:90:E8:00:00:09");
        CGModemAccounts accounts;
        ModemAccount pots;
        pots.accountType = false;
        pots.advanced = true;
        pots.modemPassword = value;
        pots.custATResponse = value;
        accounts.setAccount(pots);
        d.setModemAccounts(accounts);
        CGApplications apps;
        apps.setEntry(ApplicationEntry{4, true, value});
        d.setApplications(apps);
        CGFirewallSettings sharing;
        sharing.setSharedIF(value);
        d.setFirewallSettings(sharing);
        KelmotSettings session;
        ASSERT_TRUE(session.storeDevice(d));

        std::string error;
        ASSERT_TRUE(SessionFile::save(session, dir.path("odd.klx"), error)) << error;
        const std::string first = TempDir::read(dir.path("odd.klx"));
        const KelmotSettings reread = reopen(dir.path("odd.klx"));
        Device read = stored(reread, "00:90:E8:00:00:09");
        ModemAccount readPots;
        ASSERT_TRUE(read.getModemAccounts().getAccount(0, readPots));
        EXPECT_EQ(value, readPots.modemPassword);
        EXPECT_EQ(value, readPots.custATResponse);
        EXPECT_EQ(value, read.getApplications().entryFor(4).name);
        EXPECT_EQ(value, read.getFirewallSettings().getSharedIF());
        EXPECT_EQ(first, SessionFile::render(reread));
    }
}

// The session form keeps what each kind of account uses: a GPRS account only its access
// point, a POTS account without advanced options not the options.
TEST(SessionValuesTest, FieldsAnAccountDoesNotUseAreNotKept) {
    ScopedClock clock(clockUtcPlusOne);
    ModemAccount gprs;
    gprs.accountNum = 0;
    gprs.modemAPN = "apn";
    gprs.modemNumber = "123";
    gprs.modemUsername = "user";
    gprs.modemPassword = "secret";
    gprs.advanced = true;
    gprs.testBusy = false;
    gprs.custATCmd = "ATZ";
    ModemAccount pots = gprs;
    pots.accountNum = 1;
    pots.accountType = false;
    pots.advanced = false;

    Device d = daDevice("00:90:E8:00:00:0A");
    CGModemAccounts accounts;
    accounts.setAccount(gprs);
    accounts.setAccount(pots);
    d.setModemAccounts(accounts);
    KelmotSettings session;
    ASSERT_TRUE(session.storeDevice(d));
    TempDir dir;
    std::string error;
    ASSERT_TRUE(SessionFile::save(session, dir.path("kinds.klx"), error)) << error;
    CGModemAccounts read =
        stored(reopen(dir.path("kinds.klx")), "00:90:E8:00:00:0A").getModemAccounts();

    ModemAccount expectedGprs;
    expectedGprs.accountNum = 0;
    expectedGprs.modemAPN = "apn";
    expectedGprs.advanced = true;
    ModemAccount expectedPots;
    expectedPots.accountNum = 1;
    expectedPots.accountType = false;
    expectedPots.modemNumber = "123";
    expectedPots.modemUsername = "user";
    expectedPots.modemPassword = "secret";
    ModemAccount got;
    ASSERT_TRUE(read.getAccount(0, got));
    EXPECT_TRUE(expectedGprs == got);
    ASSERT_TRUE(read.getAccount(1, got));
    EXPECT_TRUE(expectedPots == got);
}

// A session names its gateways by the addresses and MACs written in it: every text reads
// as the one reader reads it (element text without the blanks around it), and any other
// is a read error naming the file, the line and the value, never another gateway.
TEST(SessionValuesTest, AddressesAndMacsReadAsTheOneReaderReadsThem) {
    const auto document = [](const std::string& mac, const std::string& address) {
        return "<kelmotSettings timestamp=\"1\" version=\"1.0.0\">\n"
               "    <cgDevice deviceID=\"" +
               mac +
               "\" deviceType=\"DA7110\">\n"
               "        <network configType=\"DHCP\" deviceNum=\"0\" deviceType=\"seek\">\n"
               "            <networkIP>\n"
               "                " +
               address +
               "\n"
               "            </networkIP>\n"
               "        </network>\n"
               "    </cgDevice>\n"
               "</kelmotSettings>\n";
    };
    TempDir dir;
    const std::string path = dir.path("site.klx");
    TraceCapture quiet; // the reader's "XMLParser Error"
    for (const AddressText& c : addressTexts()) {
        if (c.text.find('\0') != std::string::npos) continue; // no XML text holds one
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.what);
        const std::string trimmed = trim(c.text);
        Ipv4Address expected;
        const bool reads = trimmed.empty() || expected.fromString(trimmed);
        EXPECT_EQ(c.reads != nullptr, expected.fromString(c.text)); // the table holds
        dir.write("site.klx", document("00:90:E8:00:00:01", c.text));
        KelmotSettings read;
        std::string error;
        ASSERT_EQ(reads, SessionFile::load(path, read, error)) << error;
        if (reads) {
            EXPECT_EQ(expected.toString(), contactOf(stored(read, "00:90:E8:00:00:01")));
        } else {
            EXPECT_EQ("line 5, column 17: '" + c.text + "' is not a dotted IPv4 address", error);
        }
    }
    for (const AddressText& c : macTexts()) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.what);
        dir.write("site.klx", document(c.text, "127.0.0.11"));
        KelmotSettings read;
        std::string error;
        ASSERT_EQ(c.reads != nullptr, SessionFile::load(path, read, error)) << error;
        if (!c.reads) {
            EXPECT_EQ("line 2, column 5: '" + c.text +
                          "' is not a MAC address such as 00:90:E8:00:00:01",
                      error);
            EXPECT_EQ(0u, read.deviceCount());
        } else {
            // The all-zero address is no gateway's: such a device is dropped.
            const bool zero = std::string(c.reads) == "00:00:00:00:00:00";
            EXPECT_EQ(zero ? 0u : 1u, read.deviceCount());
            if (!zero) {
                EXPECT_EQ("127.0.0.11", contactOf(stored(read, c.reads)));
            }
        }
    }

    // What the window and kelmotctl say: the file, the line and the value.
    dir.write("site.klx", document("100:90:E8:00:00:01", "127.0.0.11"));
    KelmotSettings read;
    std::string error;
    ASSERT_FALSE(SessionFile::load(path, read, error));
    EXPECT_EQ("session file " + path +
                  ": line 2, column 5: '100:90:E8:00:00:01' is not a MAC address such as "
                  "00:90:E8:00:00:01",
              SessionFile::loadFailure(path, error));
}
