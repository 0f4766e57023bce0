// A gateway's history text: every field a session keeps survives writing and reading, one
// changed field is one changed line, nothing depends on the PC's time zone, and any bytes
// given to the reader are refused with the line named rather than taken half-way.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fleet/HistoryText.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Clock.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Every byte value but those a line could not show, for the fields that take any text.
std::string hostileBytes() {
    // Starts with a leading space, the literal text of an escape and the literal text "\masked",
    // then every byte from 1 to 255, then a trailing space. Only byte 0 is left out; newline and
    // carriage return are in, so the writer must escape them, and the reader must not undo text
    // that merely looks like an escape.
    std::string bytes = " lead\\x41 \\masked";
    for (int b = 1; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes + " ";
}

// Builds a dial-up account. The dial options are set only when `advanced` is true, because the
// text keeps them only for advanced accounts and a round trip would otherwise lose them.
ModemAccount potsAccount(std::uint32_t number, bool advanced, const std::string& password) {
    ModemAccount a;
    a.accountNum = number;
    a.accountType = false;
    a.advanced = advanced;
    a.modemNumber = "5551234";
    a.modemUsername = "field user";
    a.modemPassword = password;
    // A session keeps the dial options of advanced accounts only.
    if (!advanced) return a;
    a.testBusy = false;
    a.usePulseDial = true;
    a.custATCmd = "ATZ";
    a.custATResponse = "OK";
    a.custUnamePrompt = "login:";
    a.custPasswordPrompt = "Password:";
    return a;
}

// A device with every section filled, odd bytes where a field takes text.
Device everyField() {
    Device device = fleetDevice("00:90:E8:00:00:01", "127.0.0.11",
                                {eth0("10.0.0.5", "255.255.255.0", "10.0.0.1")});
    CGNetworkSettings network = device.getNetworkSettings();
    NetworkSetting odd;
    odd.deviceType = "we.ird= 1\\";
    odd.deviceNum = -3;
    odd.networkIP = ipOf("192.168.7.7");
    network.setInterface(odd);
    device.setNetworkSettings(network);

    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("eth1");
    device.setFirewallSettings(sharing);

    CGDialTimes times;
    times.setDialType(false);
    times.setDisplayInUTC(true);
    // A negative boot delay checks that signed numbers round-trip.
    times.setOnBootDial(-7);
    // The windows are given out of start order. 1380 minutes is 23:00, and its 120-minute length
    // runs past midnight; 600 with length 1 is the shortest allowed.
    times.addInterval(DialInterval(1380, 120));
    times.addInterval(DialInterval(5, 30));
    times.addInterval(DialInterval(600, 1));
    device.setDialTimes(times);

    CGModemAccounts accounts;
    ModemAccount gprs;
    // The GPRS account keeps the default account number, which the APN case later fetches as
    // account 0.
    gprs.modemAPN = "internet.example";
    gprs.advanced = true;
    accounts.setAccount(gprs);
    accounts.setAccount(potsAccount(1, false, "s3cret pw"));
    ModemAccount hostile = potsAccount(3, true, hostileBytes());
    hostile.custATCmd = hostileBytes();
    accounts.setAccount(hostile);
    device.setModemAccounts(accounts);

    CGApplications apps;
    // Entries are number, active and name. 4294967295 is the largest uint32 and comes with an
    // empty name; entry 7 is inactive and carries the hostile bytes.
    apps.setEntry({0, true, "base 1.0"});
    apps.setEntry({7, false, hostileBytes()});
    apps.setEntry({4294967295u, true, ""});
    device.setApplications(apps);
    return device;
}

// On failure the error and the whole text are printed, and a default Device is returned so the
// caller's comparisons still run.
Device readBack(const std::string& text, std::set<std::uint32_t>& masked) {
    Device device;
    std::string error;
    EXPECT_TRUE(HistoryText::read(text, device, masked, error)) << error << "\n" << text;
    return device;
}

// Splits on '\n' only. A last line without a newline is still returned, and a final newline adds
// no empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The lines of `b` that `a` does not hold at the same place, counting a line added or
// removed once: what "git diff" counts for texts whose lines keep their order.
std::size_t changedLines(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = linesOf(a), y = linesOf(b);
    // common[i][j] is the length of the longest common subsequence of x from i and y from j. It is
    // filled from the ends, so the cells at i+1 and j+1 are ready when read.
    std::vector<std::vector<std::size_t>> common(x.size() + 1,
                                                 std::vector<std::size_t>(y.size() + 1));
    for (std::size_t i = x.size(); i-- > 0;)
        for (std::size_t j = y.size(); j-- > 0;)
            common[i][j] = x[i] == y[j] ? common[i + 1][j + 1] + 1
                                        : std::max(common[i + 1][j], common[i][j + 1]);
    const std::size_t kept = common[0][0];
    // Example: if b replaces one of a's 3 lines, kept is 2 and the result is 3-2=1; if b adds a
    // line, kept is 3 and the result is 4-3=1. A changed line counts once, not as a removal plus
    // an addition.
    return std::max(x.size(), y.size()) - kept;
}

} // namespace

TEST(HistoryTextTest, WritesOneLinePerFieldInAFixedOrder) {
    Device device = fleetDevice("00:90:E8:00:00:0A", "127.0.0.11", {eth0("10.0.0.5")});
    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("eth1");
    device.setFirewallSettings(sharing);
    CGDialTimes times;
    times.addInterval(DialInterval(1380, 120));
    device.setDialTimes(times);
    device.setModemAccounts(gprsAccounts("internet"));
    CGApplications apps;
    // The leading space and the ESC byte are not printable on a line's end or at all. The text
    // expects them as \x20 and \x1B, while "[31m" stays as it is.
    apps.setEntry({1, true, " app 1.2\x1B[31m"});
    device.setApplications(apps);

    // The unset dial fields show their defaults: interval, false and 15. The GPRS account writes
    // only its type, the advanced flag and the APN.
    EXPECT_EQ("device.mac = 00:90:E8:00:00:0A\n"
              "device.type = DA7110\n"
              "network.eth.0.configType = STATIC\n"
              "network.eth.0.networkIP = 10.0.0.5\n"
              "network.eth.0.networkMask = 255.255.255.0\n"
              "network.eth.0.networkGateway = 10.0.0.1\n"
              "network.seek.0.configType = DHCP\n"
              "network.seek.0.networkIP = 127.0.0.11\n"
              "network.seek.0.networkMask = 0.0.0.0\n"
              "network.seek.0.networkGateway = 0.0.0.0\n"
              "sharing.natEnabled = true\n"
              "sharing.sharedIF = eth1\n"
              "dialtimes.dialType = interval\n"
              "dialtimes.displayInUTC = false\n"
              "dialtimes.onBootDial = 15\n"
              "dialtimes.window = 23:00 120\n"
              "modem.0.accountType = GPRS\n"
              "modem.0.advanced = false\n"
              "modem.0.modemAPN = internet\n"
              "applications.1.active = true\n"
              "applications.1.name = \\x20app 1.2\\x1B[31m\n",
              HistoryText::write(device, HistoryText::Secrets::Masked));
}

TEST(HistoryTextTest, EveryFieldAndEveryByteComesBackAndWritesTheSameText) {
    const Device device = everyField();
    const std::string text = HistoryText::write(device, HistoryText::Secrets::Kept);
    // Even with the hostile bytes, every character written is printable ASCII or a newline.
    for (char c : text)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << static_cast<int>(c);
    std::set<std::uint32_t> masked;
    const Device back = readBack(text, masked);
    // A Kept text holds no masks, so the reader reports none.
    EXPECT_TRUE(masked.empty());
    EXPECT_EQ(device, back);
    EXPECT_EQ(device.getDialTimes().getDisplayInUTC(), back.getDialTimes().getDisplayInUTC());
    NetworkSetting odd;
    // The record written with an odd type and number comes back under the type followed by the
    // number.
    ASSERT_TRUE(back.getNetworkSettings().getInterface("we.ird= 1\\-3", odd));
    // Writing what was read gives the same bytes, so the text is a fixed point of write and read.
    EXPECT_EQ(text, HistoryText::write(back, HistoryText::Secrets::Kept));
}

TEST(HistoryTextTest, TheTextGivesTheSessionFileTheDeviceCameFrom) {
    // What the history holds is what a session file holds: a session saved from the text
    // and one saved from the device are the same bytes.
    KelmotSettings direct, viaText;
    ASSERT_TRUE(direct.storeDevice(everyField()));
    std::set<std::uint32_t> masked;
    ASSERT_TRUE(viaText.storeDevice(
        readBack(HistoryText::write(everyField(), HistoryText::Secrets::Kept), masked)));
    // Saving the device directly and saving it after a trip through the text must render identical
    // session bytes.
    EXPECT_EQ(SessionFile::render(direct), SessionFile::render(viaText));
}

TEST(HistoryTextTest, PasswordsAreMaskedUnlessKeptAndTheReaderSaysWhichWere) {
    const Device device = everyField();
    const std::string text = HistoryText::write(device, HistoryText::Secrets::Masked);
    EXPECT_EQ(std::string::npos, text.find("s3cret"));
    // Account 1's password is replaced by the mask line. Account 3's hostile password starts with
    // a space, so it is written escaped and never as "= \masked".
    EXPECT_NE(std::string::npos, text.find("modem.1.modemPassword = \\masked\n"));
    // A password that reads "\masked" is written escaped, so it is never taken for a mask.
    const std::string kept = HistoryText::write(device, HistoryText::Secrets::Kept);
    EXPECT_EQ(std::string::npos, kept.find("= \\masked"));

    std::set<std::uint32_t> masked;
    const Device back = readBack(text, masked);
    // Accounts 1 and 3 have passwords and are reported as masked. The GPRS account 0 has none, so
    // it is not.
    EXPECT_EQ((std::set<std::uint32_t>{1, 3}), masked);
    ModemAccount account;
    ASSERT_TRUE(back.getModemAccounts().getAccount(1, account));
    // A masked password reads back empty, while the other fields of that account are kept.
    EXPECT_EQ("", account.modemPassword);
    EXPECT_EQ("field user", account.modemUsername);

    // An empty password has nothing to hide: it is written empty, never as a mask.
    Device open = fleetDevice("00:90:E8:00:00:02", "127.0.0.12");
    CGModemAccounts accounts;
    accounts.setAccount(potsAccount(2, false, ""));
    open.setModemAccounts(accounts);
    const std::string openText = HistoryText::write(open, HistoryText::Secrets::Masked);
    // An empty value is written as "=" with no space after it, and the reader treats it as no
    // mask.
    EXPECT_NE(std::string::npos, openText.find("modem.2.modemPassword =\n"));
    masked.clear();
    readBack(openText, masked);
    EXPECT_TRUE(masked.empty());
}

TEST(HistoryTextTest, OneChangedFieldIsOneChangedLine) {
    struct Case {
        const char* name;
        void (*change)(Device&);
    };
    // The lambdas capture nothing, so each converts to the plain function pointer in Case. Every
    // case changes exactly one field.
    const Case cases[] = {
        {"sharing interface",
         [](Device& d) {
             CGFirewallSettings s = d.getFirewallSettings();
             s.setSharedIF("eth0");
             d.setFirewallSettings(s);
         }},
        {"eth0 address",
         [](Device& d) {
             CGNetworkSettings n = d.getNetworkSettings();
             n.setInterface(eth0("10.0.0.6"));
             d.setNetworkSettings(n);
         }},
        {"a dial window added",
         [](Device& d) {
             // 720 is 12:00. Windows are written sorted, so it lands as one added line between
             // 10:00 and 23:00.
             CGDialTimes t = d.getDialTimes();
             t.addInterval(DialInterval(720, 10));
             d.setDialTimes(t);
         }},
        {"a package name",
         [](Device& d) {
             CGApplications a = d.getApplications();
             a.setEntry({0, true, "base 1.1"});
             d.setApplications(a);
         }},
        {"an APN",
         [](Device& d) {
             // Account 0 is the GPRS account made in everyField; only its APN line should change.
             CGModemAccounts m = d.getModemAccounts();
             ModemAccount a;
             m.getAccount(0, a);
             a.modemAPN = "other";
             m.setAccount(a);
             d.setModemAccounts(m);
         }},
    };
    const std::string before = HistoryText::write(everyField(), HistoryText::Secrets::Masked);
    // Writing the same device twice changes nothing, which shows the text holds no time stamp or
    // other varying part.
    EXPECT_EQ(0u,
              changedLines(before, HistoryText::write(everyField(), HistoryText::Secrets::Masked)));
    for (const Case& c : cases) {
        Device device = everyField();
        c.change(device);
        EXPECT_EQ(1u,
                  changedLines(before, HistoryText::write(device, HistoryText::Secrets::Masked)))
            << c.name;
    }
}

TEST(HistoryTextTest, TheTextDoesNotDependOnThePcsTimeZone) {
    std::string texts[2];
    // The same instant read under two offsets; a text that used local time would differ between
    // the two.
    const int offsets[2] = {0, 13 * 60};
    for (int i = 0; i < 2; ++i) {
        const FixedClock clock(1700000000, offsets[i]);
        const ScopedClock use(clock);
        Device device = fleetDevice("00:90:E8:00:00:01", "127.0.0.11");
        CGDialTimes times;
        times.addInterval(DialInterval(1380, 30));
        times.addInterval(DialInterval(60, 30));
        times.addInterval(DialInterval(700, 30));
        device.setDialTimes(times);
        texts[i] = HistoryText::write(device, HistoryText::Secrets::Masked);
    }
    EXPECT_EQ(texts[0], texts[1]);
    // Windows added as 1380, 60 and 700 come out sorted by start as 01:00, 11:40 and 23:00 under
    // both offsets.
    EXPECT_NE(std::string::npos, texts[0].find("window = 01:00 30\ndialtimes.window = 11:40 30\n"
                                               "dialtimes.window = 23:00 30\n"));
}

TEST(HistoryTextTest, TheReaderForgivesBlanksCommentsAndWindowsLineEnds) {
    // A comment line, a blank line, surrounding spaces, no spaces around "=", a tab after "=", an
    // escaped trailing space, one LF-only line and a last line without a newline. The lower-case
    // MAC is read back upper-cased.
    const std::string text = "# kept by the site team\r\n"
                             "\r\n"
                             "  device.mac=00:90:e8:00:00:01  \r\n"
                             "sharing.sharedIF =\teth1\\x20\r\n"
                             "modem.1.modemPassword = \\masked\n"
                             "modem.1.accountType = POTS";
    std::set<std::uint32_t> masked;
    const Device device = readBack(text, masked);
    EXPECT_EQ("00:90:E8:00:00:01", device.getMac().toString());
    // Real trailing spaces are trimmed, but the escaped \x20 survives as a space.
    EXPECT_EQ("eth1 ", device.getFirewallSettings().getSharedIF());
    // The mask line comes before its account's type line, so the order of lines within an account
    // is not required.
    EXPECT_EQ(std::set<std::uint32_t>{1}, masked);
}

TEST(HistoryTextTest, RefusesWhatIsNotHistoryTextNamingTheLine) {
    const std::string mac = "device.mac = 00:90:E8:00:00:01\n";
    struct Case {
        std::string text;
        std::string error;
    };
    // Each expected error is a prefix that the message must start with. Backslashes must begin a
    // full escape, so "\b" and a two-digit escape cut short are both bare backslashes. Escapes in
    // a key are undone before the duplicate check, so the two spellings of one key clash. "eth.10"
    // and "eth1.0" both name 'eth10' and are caught without a line number. Interface numbers such
    // as 00 and -0 are refused, leaving one spelling per record. modem.4 is refused, while 0 to 3
    // are used elsewhere in this file.
    const std::vector<Case> cases = {
        {"sharing.natEnabled = true\n", "no device.mac line"},
        {"device.mac = 00:90\n", "line 1: '00:90' is not a MAC address"},
        {"device.mac = 00:00:00:00:00:00\n", "line 1: '00:00:00:00:00:00' is not a MAC"},
        {mac + "sharing natEnabled true\n", "line 2: not a \"section.field = value\" line"},
        {mac + "firewall.natEnabled = true\n", "line 2: unknown section 'firewall'"},
        {mac + "sharing.natenabled = true\n", "line 2: unknown field 'sharing.natenabled'"},
        {mac + "sharing.natEnabled = yes\n", "line 2: 'yes' is neither true nor false"},
        {mac + "sharing.sharedIF = a\\b\n", "line 2: the value holds a backslash"},
        {mac + "sharing.sharedIF = a\\x4\n", "line 2: the value holds a backslash"},
        {mac + "sharing.sharedIF = caf\xC3\xA9\n", "line 2: the byte \\xC3 is not printable"},
        {mac + "sharing.sharedIF = a\x1B\n", "line 2: the byte \\x1B is not printable"},
        {mac + "sharing.sharedIF = \\masked\n", "line 2: \\masked stands only for a modem"},
        {mac + "sharing.natEnabled = true\nsharing.natEnabled = false\n",
         "line 3: sharing.natEnabled is given twice (first on line 2)"},
        {mac + "network.eth0.networkIP = 10.0.0.5\n", "line 2: a network field is"},
        {mac + "network.eth.0.networkIP = 1.2.3.4\nnetwork.\\x65th.0.networkIP = 1.2.3.5\n",
         "line 3: network.eth.0.networkIP is given twice (first on line 2)"},
        {mac + "network.eth.00.networkIP = 10.0.0.5\n", "line 2: '00' is not an interface"},
        {mac + "network.eth.-0.networkIP = 10.0.0.5\n", "line 2: '-0' is not an interface"},
        {mac + "applications.01.name = a\n", "line 2: an applications field is"},
        {mac + "network.eth.x.networkIP = 10.0.0.5\n", "line 2: 'x' is not an interface number"},
        {mac + "network.eth.0.networkIP = 10.0.0\n",
         "line 2: '10.0.0' is not a dotted IPv4 address"},
        {mac + "network.eth.0.configType = static\n", "line 2: 'static' is neither STATIC"},
        {mac + "network.eth.10.networkIP = 1.2.3.4\nnetwork.eth1.0.networkIP = 1.2.3.5\n",
         "two network records both named 'eth10'"},
        {mac + "dialtimes.window = 24:00 10\n", "line 2: '24:00 10' is not a dial window"},
        {mac + "dialtimes.window = 23:00 0\n", "line 2: '23:00 0' is not a dial window"},
        {mac + "dialtimes.window = 3:00 10\n", "line 2: '3:00 10' is not a dial window"},
        {mac + "dialtimes.onBootDial = 99999999999\n", "line 2: '99999999999' is not a whole"},
        {mac + "modem.4.accountType = GPRS\n", "line 2: a modem field is modem.N.FIELD"},
        {mac + "modem.0.accountType = ISDN\n", "line 2: 'ISDN' is neither GPRS nor POTS"},
        {mac + "modem.0.modemNumber = 555\n",
         "line 2: modem.0.modemNumber is not kept for a GPRS account"},
        {mac + "modem.0.accountType = POTS\nmodem.0.custATCmd = ATZ\n",
         "line 3: modem.0.custATCmd is not kept for a POTS account without advanced"},
        {mac + "modem.0.accountType = POTS\nmodem.0.modemPassword = \\masked\\x41\n",
         "line 3: the value holds a backslash"},
        {mac + "applications.x.name = a\n", "line 2: an applications field is"},
        {mac + "applications.1.version = a\n", "line 2: unknown field 'applications.N.version'"},
        {mac + "device.type = VU9999\n", "line 2: 'VU9999' is not a gateway type"},
        {mac + "= 1\n", "line 2: no section.field before"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh device and mask set, so no earlier case can affect its
        // outcome.
        Device device;
        std::set<std::uint32_t> masked;
        std::string error;
        EXPECT_FALSE(HistoryText::read(c.text, device, masked, error)) << c.text;
        // find returning 0 means the error starts with the expected text.
        EXPECT_EQ(0u, error.find(c.error)) << c.text << "\n gave: " << error;
    }
}

TEST(HistoryTextTest, AnyBytesAreReadOrRefusedWithoutHarm) {
    // Valid text with bytes flipped at random: every outcome is a device or a refusal that
    // names a line; a refusal never leaves the error empty.
    const std::string good = HistoryText::write(everyField(), HistoryText::Secrets::Masked);
    // A fixed seed makes every run flip the same bytes, so a failure can be reproduced.
    std::mt19937 random(5489);
    for (int round = 0; round < 2000; ++round) {
        std::string text = good;
        // Each round flips 1 to 5 bytes, and every 7th round also cuts the text, possibly to
        // nothing, which must give "no device.mac".
        for (int flips = 1 + round % 5; flips > 0; --flips)
            text[random() % text.size()] = static_cast<char>(random() % 256);
        if (round % 7 == 0) text.resize(random() % text.size());
        Device device;
        std::set<std::uint32_t> masked;
        std::string error;
        if (!HistoryText::read(text, device, masked, error)) {
            EXPECT_FALSE(error.empty());
            // A refusal names a line, or is one of the two errors that belong to no single line.
            EXPECT_TRUE(error.rfind("line ", 0) == 0 || error.rfind("two network", 0) == 0 ||
                        error.rfind("no device.mac", 0) == 0)
                << error;
            continue;
        }
        // What was taken writes a text that reads the same device and writes itself again.
        const std::string written = HistoryText::write(device, HistoryText::Secrets::Kept);
        std::set<std::uint32_t> none;
        Device again = readBack(written, none);
        EXPECT_EQ(device, again) << text;
        EXPECT_EQ(written, HistoryText::write(again, HistoryText::Secrets::Kept));
    }
}
