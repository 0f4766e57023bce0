// The session (KelmotSettings), the device record and whole session files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sstream>
#include <string>

#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "model/XmlReader.h"
#include "platform/Clock.h"
#include "platform/DottedQuad.h"
#include "support/AddressTexts.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Sets only type and address; number, gateway, mask and configType keep their defaults, so the key
// is type followed by "0".
NetworkSetting record(const std::string& type, const std::string& address) {
    NetworkSetting r;
    r.deviceType = type;
    r.networkIP = ipOf(address);
    return r;
}

// A device with every section filled in.
Device fullDevice(const std::string& macText, const std::string& contact) {
    // Starts from the gateway fixture, whose network section already holds a seek0 record, and
    // adds eth0 as a static record with mask and gateway set.
    Device d = gateway(macText, contact);
    // The getter returns a detached copy, so the changed section must be passed back through the
    // setter or the change is lost.
    CGNetworkSettings network = d.getNetworkSettings();
    NetworkSetting eth = record("eth", "192.168.1.20");
    eth.configType = true;
    eth.networkMask = ipOf("255.255.255.0");
    eth.networkGateway = ipOf("192.168.1.1");
    network.setInterface(eth);
    d.setNetworkSettings(network);

    // Account 2 has a password containing XML special characters, which the written file must
    // escape and the reader must restore.
    CGModemAccounts accounts;
    ModemAccount gprs;
    gprs.accountNum = 0;
    gprs.modemAPN = "internet";
    accounts.setAccount(gprs);
    ModemAccount pots;
    pots.accountNum = 2;
    pots.accountType = false;
    pots.advanced = true;
    pots.modemNumber = "0123456";
    pots.modemUsername = "user";
    pots.modemPassword = "p&ss<word>";
    pots.testCarrier = false;
    pots.custATCmd = "AT&F";
    accounts.setAccount(pots);
    d.setModemAccounts(accounts);

    // Starts from the device's existing dial times and adds two intervals.
    CGDialTimes times = d.getDialTimes();
    times.addInterval(DialInterval(480, 60));
    times.addInterval(DialInterval(1380, 120));
    d.setDialTimes(times);

    // Two application entries with different flags, at numbers 0 and 5.
    CGApplications apps;
    apps.setEntry(ApplicationEntry{0, true, "base 1.2.3"});
    apps.setEntry(ApplicationEntry{5, false, "logger 0.9"});
    d.setApplications(apps);

    // Turns on NAT with sharing through ppp0, so the firewall element differs from its default.
    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("ppp0");
    d.setFirewallSettings(sharing);
    return d;
}

// Renders a node through XmlWriter in the four-space indented form that the expectations below
// compare against.
std::string xmlOf(const DocParserChild& node) {
    std::ostringstream out;
    XmlWriter writer(out, true, 4);
    writer << node;
    return out.str();
}

// Parses text into a new session through the reader's create, parse and release calls. A failed
// parse is recorded as a test failure, and whatever was read is still returned.
KelmotSettings readText(const std::string& text) {
    KelmotSettings session;
    XmlParserHandle handle = nullptr;
    XmlReader::create(handle);
    EXPECT_TRUE(XmlReader::parseBytes(handle, text.data(), text.size(), &session));
    XmlReader::release(handle);
    return session;
}

// A fixed clock keeps the timestamp in written text stable across runs.
const FixedClock fixedClock(1700000000, 60);

} // namespace

// The one reader of each kind, against the table every other reader is held to.
TEST(ValueTypesTest, AddressAndMacTextForms) {
    for (const AddressText& c : addressTexts()) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.what);
        Ipv4Address a = ipOf("10.9.8.7");
        EXPECT_EQ(c.reads != nullptr, a.fromString(c.text));
        EXPECT_EQ(c.reads ? c.reads : "10.9.8.7", a.toString()); // a refusal changes nothing
        std::uint32_t hostOrder = 0x01020304u;
        EXPECT_EQ(c.reads != nullptr, parseDottedQuad(c.text, hostOrder));
        if (c.reads) {
            EXPECT_EQ(a.hostOrder(), hostOrder);
        }
    }
    // The same checks for MAC texts, starting from 11:11:11:11:11:11 so a refusal is visible.
    for (const AddressText& c : macTexts()) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.what);
        MacAddress m = macOf("11:11:11:11:11:11");
        EXPECT_EQ(c.reads != nullptr, m.fromString(c.text));
        EXPECT_EQ(c.reads ? c.reads : "11:11:11:11:11:11", m.toString());
    }
    // Ordering compares the first byte first: 01:00:00:00:00:00 is greater than 00:FF:FF:FF:FF:FF.
    EXPECT_LT(macOf("00:90:E8:00:00:01"), macOf("00:90:E8:00:00:02"));
    EXPECT_GT(macOf("01:00:00:00:00:00"), macOf("00:FF:FF:FF:FF:FF"));
}

TEST(ValueTypesTest, Ipv4AddressAndDeviceType) {
    Ipv4Address a = ipOf("10.0.0.1");
    EXPECT_TRUE(a.fromString("255.255.255.255"));
    EXPECT_EQ(0xFFFFFFFFu, a.raw());
    EXPECT_FALSE(a.fromString("300.1.1.1"));
    EXPECT_EQ("255.255.255.255", a.toString());
    EXPECT_EQ(0x0A000001u, ipOf("10.0.0.1").hostOrder());

    DeviceType t;
    EXPECT_EQ("unknown", t.name());
    EXPECT_FALSE(t.setCode(0x1071));
    EXPECT_TRUE(t.fromName("VU4511"));
    EXPECT_EQ(0x4511, t.code());
    EXPECT_FALSE(t.fromName("da7110"));
    EXPECT_EQ("VU4511", t.name());
}

// storeDevice refuses a device with a zero MAC and one of type VU4511. Each refusal logs the same
// line, and neither stores anything or marks the session modified.
TEST(KelmotSettingsTest, StoreDeviceRules) {
    KelmotSettings session;
    TraceCapture capture;

    Device zero = gateway("00:00:00:00:00:00");
    EXPECT_FALSE(session.storeDevice(zero));
    Device vu = gateway("00:90:E8:00:00:09");
    DeviceType t;
    t.setCode(DeviceType::VU4511);
    vu.setType(t);
    EXPECT_FALSE(session.storeDevice(vu));
    EXPECT_EQ("Invalid type or MACAddress\nInvalid type or MACAddress\n", capture.err());
    EXPECT_EQ(0u, session.deviceCount());
    EXPECT_FALSE(session.isModified());

    // Storing a new device marks the session modified. Storing an equal device returns true but
    // leaves the flag clear.
    Device d = fullDevice("00:90:E8:00:00:01", "127.0.0.11");
    EXPECT_TRUE(session.storeDevice(d));
    EXPECT_TRUE(session.isModified());
    session.clearModified();
    EXPECT_TRUE(session.storeDevice(d)); // equal: nothing changes
    EXPECT_FALSE(session.isModified());

    // A difference in a single modem password is a change.
    CGModemAccounts accounts = d.getModemAccounts();
    ModemAccount pots;
    ASSERT_TRUE(accounts.getAccount(2, pots));
    pots.modemPassword = "other";
    accounts.setAccount(pots);
    d.setModemAccounts(accounts);
    EXPECT_TRUE(session.storeDevice(d));
    EXPECT_TRUE(session.isModified());
    Device found;
    ASSERT_TRUE(session.findDevice(d.getMac(), found));
    EXPECT_EQ(d, found);
    EXPECT_FALSE(session.findDevice(macOf("00:90:E8:00:00:07"), found));

    // Device equality leaves out the DHCP/static choice; a change of it alone is still kept.
    CGNetworkSettings network = d.getNetworkSettings();
    // Because device equality ignores configType, storeDevice must notice this change some other
    // way. The test checks that the flag is set and that the stored copy is written as DHCP.
    NetworkSetting eth;
    ASSERT_TRUE(network.getInterface("eth0", eth));
    eth.configType = false;
    network.setInterface(eth);
    d.setNetworkSettings(network);
    session.clearModified();
    EXPECT_TRUE(session.storeDevice(d));
    EXPECT_TRUE(session.isModified());
    ASSERT_TRUE(session.findDevice(d.getMac(), found));
    ASSERT_TRUE(found.getNetworkSettings().getInterface("eth0", eth));
    EXPECT_FALSE(eth.configType);
    EXPECT_NE(std::string::npos, SessionFile::render(session).find(
                                     "configType=\"DHCP\" deviceNum=\"0\" deviceType=\"eth\""));

    // A removal marks the session modified. Removing the same MAC again returns false.
    session.clearModified();
    EXPECT_TRUE(session.removeDevice(d.getMac()));
    EXPECT_TRUE(session.isModified());
    EXPECT_FALSE(session.removeDevice(d.getMac()));
}

// A copy of an empty session is unmodified. A copy of a non-empty session is marked modified even
// though the source's flag was cleared, and it still compares equal to the source.
TEST(KelmotSettingsTest, CopyConstructionMarksANonEmptyCopyModified) {
    KelmotSettings empty;
    EXPECT_FALSE(KelmotSettings(empty).isModified());
    KelmotSettings session;
    session.storeDevice(gateway("00:90:E8:00:00:01"));
    session.clearModified();
    KelmotSettings copy(session);
    EXPECT_TRUE(copy.isModified());
    EXPECT_EQ(session, copy);
}

// Changing the section copy leaves the device unchanged until the copy is set back.
TEST(DeviceTest, SectionCopiesAreDetachedUntilSetBack) {
    Device d = gateway("00:90:E8:00:00:01");
    CGNetworkSettings network = d.getNetworkSettings();
    network.setInterface(record("eth", "10.1.1.1"));
    NetworkSetting out;
    EXPECT_FALSE(d.getNetworkSettings().getInterface("eth0", out));
    d.setNetworkSettings(network);
    EXPECT_TRUE(d.getNetworkSettings().getInterface("eth0", out));
}

// A device with no sections set still writes modemDialTime, network and firewall, in that order.
// The network element holds the seek0 record carrying the fixture's contact address.
TEST(DeviceTest, BareDeviceWritesItsThreeAlwaysPresentElementsInOrder) {
    ScopedClock clock(fixedClock);
    EXPECT_EQ("<cgDevice deviceID=\"00:90:E8:00:00:01\" deviceType=\"DA7110\">\n"
              "    <modemDialTime dialType=\"interval\" displayInUTC=\"false\" onBootDial=\"15\">\n"
              "    </modemDialTime>\n"
              "    <network configType=\"DHCP\" deviceNum=\"0\" deviceType=\"seek\">\n"
              "        <networkIP>\n"
              "            127.0.0.11\n"
              "        </networkIP>\n"
              "        <networkGateway>\n"
              "            0.0.0.0\n"
              "        </networkGateway>\n"
              "        <networkMask>\n"
              "            0.0.0.0\n"
              "        </networkMask>\n"
              "    </network>\n"
              "    <firewall natEnabled=\"false\" sharedIF=\"\">\n"
              "    </firewall>\n"
              "</cgDevice>\n",
              xmlOf(gateway("00:90:E8:00:00:01")));
}

// find returning 0 shows the plain form opens the output, with type before ID and a blank before
// '>'.
TEST(DeviceTest, PlainFormPutsTypeBeforeIdWithABlankBeforeTheBracket) {
    std::ostringstream out;
    out << gateway("00:90:E8:00:00:01");
    EXPECT_EQ(0u,
              out.str().find("<cgDevice deviceType=\"DA7110\" deviceID=\"00:90:E8:00:00:01\" >\n"));
    EXPECT_NE(std::string::npos, out.str().find("</cgDevice>\n"));
}

// An empty session writes only the root element with version 1.0.0 and the clock's seconds.
// Devices are written in ascending MAC order although 02 was stored first. The plain form swaps
// the two root attributes.
TEST(KelmotSettingsTest, WritesDevicesAscendingWithFixedVersionAndCurrentTime) {
    ScopedClock clock(fixedClock);
    KelmotSettings session;
    EXPECT_EQ("<kelmotSettings timestamp=\"1700000000\" version=\"1.0.0\">\n</kelmotSettings>\n",
              xmlOf(session));
    session.storeDevice(gateway("00:90:E8:00:00:02", "127.0.0.12"));
    session.storeDevice(gateway("00:90:E8:00:00:01", "127.0.0.11"));
    std::string text = xmlOf(session);
    EXPECT_LT(text.find("00:90:E8:00:00:01"), text.find("00:90:E8:00:00:02"));
    std::ostringstream plain;
    plain << session;
    EXPECT_EQ(0u,
              plain.str().find("<kelmotSettings version=\"1.0.0\" timestamp=\"1700000000\">\n"));
}

// The reader keeps version text as given and takes the timestamp's leading digits ("12ab" gives
// 12). The VU4511, the zero MAC and the missing deviceID are refused. The second 03 element
// replaces the first. That leaves two devices, and reading does not mark the session modified.
TEST(KelmotSettingsTest, ReadingKeepsWhatItShouldAndDropsWhatItMust) {
    TraceCapture capture;
    KelmotSettings session =
        readText("<kelmotSettings version=\"9.9\" timestamp=\"12ab\">"
                 "<cgDevice deviceID=\"00:90:E8:00:00:01\" deviceType=\"DA7110\">"
                 "<firewall natEnabled=\"true\" sharedIF=\"eth0\"/>"
                 "<network configType=\"STATIC\" deviceNum=\"0\" deviceType=\"seek\">"
                 "<networkIP>10.0.0.5</networkIP></network>"
                 "<unknownSection kind=\"new\">text of a later version</unknownSection>"
                 "</cgDevice>"
                 "<cgDevice deviceID=\"00:90:E8:00:00:02\" deviceType=\"VU4511\"/>"
                 "<cgDevice deviceID=\"00:00:00:00:00:00\" deviceType=\"DA7110\"/>"
                 "<cgDevice deviceType=\"DA7110\"/>"
                 "<cgDevice deviceID=\"00:90:E8:00:00:03\" deviceType=\"DA7110\"/>"
                 "<cgDevice deviceID=\"00:90:E8:00:00:03\" deviceType=\"DA7110\">"
                 "<application pkgNum=\"4\">later</application></cgDevice>"
                 "</kelmotSettings>");
    EXPECT_EQ("9.9", session.getVersion());
    EXPECT_EQ(12u, session.getTimestamp());
    EXPECT_FALSE(session.isModified());
    ASSERT_EQ(2u, session.deviceCount());

    Device first;
    ASSERT_TRUE(session.findDevice(macOf("00:90:E8:00:00:01"), first));
    EXPECT_TRUE(first.getFirewallSettings().isNatEnabled());
    NetworkSetting seek;
    ASSERT_TRUE(first.getNetworkSettings().getInterface("seek0", seek));
    EXPECT_EQ("10.0.0.5", seek.networkIP.toString());
    // The unknown section is skipped, and the read seek0 record is the only interface, not an
    // addition to the default one.
    EXPECT_EQ(1u, first.getNetworkSettings().interfaces().size());

    Device third;
    ASSERT_TRUE(session.findDevice(macOf("00:90:E8:00:00:03"), third));
    EXPECT_EQ("later", third.getApplications().entryFor(4).name); // the later element wins
    // The VU4511, the all-zero address and the missing one were refused. (Text that is no
    // MAC address is a read error: SessionValuesTest.)
    std::size_t refusals = 0;
    // Each search starts one character past the last match, so every occurrence is counted once.
    for (std::size_t at = capture.err().find("Invalid type or MACAddress"); at != std::string::npos;
         at = capture.err().find("Invalid type or MACAddress", at + 1))
        ++refusals;
    EXPECT_EQ(3u, refusals);
}

TEST(KelmotSettingsTest, SectionsMayStandInAnyOrderInsideTheDevice) {
    // Wraps the given sections in one device, reads it and returns it, so two section orders can
    // be compared as whole devices.
    auto read = [](const std::string& inner) {
        KelmotSettings s = readText("<kelmotSettings><cgDevice deviceID=\"00:90:E8:00:00:01\" "
                                    "deviceType=\"DA7110\">" +
                                    inner + "</cgDevice></kelmotSettings>");
        Device d;
        EXPECT_TRUE(s.findDevice(macOf("00:90:E8:00:00:01"), d));
        return d;
    };
    const std::string network = "<network configType=\"DHCP\" deviceNum=\"0\" deviceType=\"seek\">"
                                "<networkIP>1.2.3.4</networkIP></network>";
    const std::string firewall = "<firewall natEnabled=\"true\" sharedIF=\"ppp0\"/>";
    EXPECT_EQ(read(network + firewall), read(firewall + network));
}

namespace {

// Devices are stored out of MAC order, mixing full and bare ones, so the golden file covers
// sorting and every section.
KelmotSettings goldenSession() {
    KelmotSettings session;
    session.storeDevice(fullDevice("00:90:E8:00:00:02", "127.0.0.12"));
    session.storeDevice(gateway("00:90:E8:00:00:03", "127.0.0.13"));
    session.storeDevice(fullDevice("00:90:E8:00:00:01", "127.0.0.11"));
    return session;
}

const std::string goldenPath = std::string(KELMOT_FIXTURES_DIR) + "/golden-session.klx";

} // namespace

TEST(SessionFileTest, GoldenFileIsWrittenExactlyAndReadsBackEqual) {
    ScopedClock clock(fixedClock);
    KelmotSettings session = goldenSession();
    // With KELMOT_UPDATE_GOLDEN set, the golden file is rewritten from the current render before
    // the comparison, so that run checks only the read-back half.
    if (std::getenv("KELMOT_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath, std::ios::binary) << SessionFile::render(session);
    }
    // The render must match the file byte for byte. The file must then load into an equal,
    // unmodified session that keeps the file's timestamp and renders the same text again.
    std::string golden = TempDir::read(goldenPath);
    ASSERT_FALSE(golden.empty()) << goldenPath;
    EXPECT_EQ(golden, SessionFile::render(session));

    KelmotSettings read;
    ASSERT_TRUE(SessionFile::load(goldenPath, read));
    EXPECT_EQ(session, read);
    EXPECT_FALSE(read.isModified());
    EXPECT_EQ(1700000000u, read.getTimestamp());
    EXPECT_EQ(golden, SessionFile::render(read));
}

TEST(SessionFileTest, SaveWritesAUserOnlyFileThatLoadsEqual) {
    ScopedClock clock(fixedClock);
    TempDir dir;
    std::string path = dir.write("site.klx", "old content");
    ::chmod(path.c_str(), 0644);
    std::string error;
    ASSERT_TRUE(SessionFile::save(goldenSession(), path, error)) << error;
    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    KelmotSettings read;
    ASSERT_TRUE(SessionFile::load(path, read));
    EXPECT_EQ(goldenSession(), read);
    // A save into a directory that does not exist fails and gives a non-empty error.
    EXPECT_FALSE(SessionFile::save(goldenSession(), dir.path("missing/site.klx"), error));
    EXPECT_FALSE(error.empty());
}

TEST(SessionFileTest, AShortWriteKeepsThePreviousFile) {
    TempDir dir;
    std::string path = dir.write("site.klx", "previous session");
    // A file size limit makes the write fail half way, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    // Ignoring SIGXFSZ makes going over the limit fail the write with an error, instead of the
    // signal killing the test process.
    auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 64 bytes is far below the golden session's size, so the write stops partway through.
    small.rlim_cur = 64;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    std::string error;
    bool saved_ok = SessionFile::save(goldenSession(), path, error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ("previous session", TempDir::read(path));
    // After the failed save only site.klx remains, holding its previous text.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ("site.klx", entry.path().filename().string()); // no temporary left behind
}
