// kelmotctl backup, apply and diff over several emulated gateways, some of them faulty.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Socket.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "support/Emulator.h"
#include "support/FakeSearchResponder.h"
#include "support/FleetSite.h"
#include "support/SiteGateways.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::e2e;
using Json = nlohmann::json;

namespace {

constexpr const char* password = "s3cret-pw";

// Splits on '\n' with getline, so a final newline adds no empty element, empty text gives no
// lines, and a '\r' stays on its line: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// kelmotctl's progress lines, "[K/N] GATEWAY OUTCOME", come in the order the gateways
// finish, several being worked on at once: K counts them in the order printed, and each
// gateway has one line. The lines without their counters, sorted.
std::vector<std::string> finishedGateways(const std::string& err) {
    // Every stderr line must be a progress line, because any other line fails the counter check
    // below.
    const std::vector<std::string> printed = lines(err);
    std::vector<std::string> gateways;
    for (std::size_t at = 0; at < printed.size(); ++at) {
        // The expected counter follows from the line's position and the line count: with three
        // lines, the second must begin "[2/3] ".
        const std::string counter =
            "[" + std::to_string(at + 1) + "/" + std::to_string(printed.size()) + "] ";
        // rfind from position 0 can only match at the start, so it returns 0 for a line that
        // begins with the counter and npos otherwise. EXPECT lets the remaining lines still be
        // checked.
        EXPECT_EQ(0u, printed[at].rfind(counter, 0)) << err;
        // std::min keeps the start within the line, so a line shorter than its counter yields an
        // empty string instead of substr throwing out_of_range.
        gateways.push_back(printed[at].substr(std::min(counter.size(), printed[at].size())));
    }
    // Sorting removes the finishing order, which varies between runs, so callers compare against a
    // sorted list of "MAC ADDRESS OUTCOME" texts.
    std::sort(gateways.begin(), gateways.end());
    return gateways;
}

// EXPECT rather than ASSERT: a file that fails to load gives an empty session and a reported
// failure, and later lookups in it fail on their own lines.
KelmotSettings loaded(const std::string& path) {
    KelmotSettings session;
    EXPECT_TRUE(SessionFile::load(path, session)) << path;
    return session;
}

// When the MAC is not in the session, the failure is recorded and a default-constructed Device is
// returned, so chained calls keep running. The result of fromString is not checked.
Device deviceOf(const KelmotSettings& session, const std::string& macText) {
    MacAddress mac;
    mac.fromString(macText);
    Device device;
    EXPECT_TRUE(session.findDevice(mac, device)) << macText;
    return device;
}

// Adds to the session file a copy of device `from` as the gateway `mac` at `address`, as
// manual entry would add a gateway the backup could not reach.
void addGateway(const std::string& file, const std::string& from, const std::string& mac,
                const std::string& address) {
    // The file is loaded again and rewritten in place, so the helper builds on whatever an earlier
    // step saved.
    KelmotSettings session = loaded(file);
    Device added = deviceOf(session, from);
    MacAddress newMac;
    newMac.fromString(mac);
    // Only the MAC and the seek0 interface change; every other setting stays the one `from` holds.
    added.setMac(newMac);
    CGNetworkSettings network = added.getNetworkSettings();
    // seek0 carries the address the gateway is reached at, as the first backup test shows by
    // expecting it to equal the gateway's address. Fields other than the IP keep a fresh
    // NetworkSetting's defaults.
    NetworkSetting seek0;
    seek0.networkIP.fromString(address);
    network.setInterface(seek0);
    added.setNetworkSettings(network);
    session.storeDevice(added);
    std::string error;
    // A fatal assertion in a void helper only returns from the helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    ASSERT_TRUE(SessionFile::save(session, file, error)) << error;
}

// Blanks the digits of every timestamp attribute, so two renderings made at different moments
// compare equal: timestamp="42" becomes timestamp="".
std::string withoutTimestamp(const std::string& text) {
    return std::regex_replace(text, std::regex("timestamp=\"[0-9]+\""), "timestamp=\"\"");
}

Json parsed(const std::string& out) {
    // With exceptions off, nlohmann::json returns a discarded value for text that is not JSON
    // instead of throwing, and the check then prints the raw output.
    Json document = Json::parse(out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << out;
    return document;
}

std::vector<std::string> sectionNames(const Json& device) {
    // Names come in the order the document lists its sections; each "section" member is converted
    // to std::string, which throws if it is not a string.
    std::vector<std::string> names;
    for (const Json& section : device["sections"])
        names.push_back(section["section"]);
    return names;
}

const Json& section(const Json& device, const std::string& name) {
    for (const Json& s : device["sections"])
        if (s["section"] == name) return s;
    // When no section matches, a function-local static null value is returned after the failure is
    // recorded, so callers get a reference that outlives the call and the test goes on.
    static const Json none;
    ADD_FAILURE() << "no section " << name << " in " << device.dump();
    return none;
}

// The device of `mac` as the window would leave it after the user edited every page.
Device editedEverywhere(const KelmotSettings& session, const std::string& mac) {
    // Starts from the backed-up device, so what this helper leaves alone, such as seek0 and the
    // application list, is kept.
    Device device = deviceOf(session, mac);
    CGNetworkSettings network = device.getNetworkSettings();
    NetworkSetting eth0;
    EXPECT_TRUE(network.getInterface("eth0", eth0));
    // configType true is static addressing: after apply, gateway 1's eth0.cfg begins "mode
    // static", while editSession's false gives "mode dhcp".
    eth0.configType = true;
    eth0.networkIP.fromString("10.20.0.5");
    eth0.networkMask.fromString("255.255.0.0");
    eth0.networkGateway.fromString("10.20.0.1");
    network.setInterface(eth0);
    device.setNetworkSettings(network);

    // A fresh CGFirewallSettings replaces the backed-up one whole rather than editing it.
    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("ppp0");
    device.setFirewallSettings(sharing);

    // The accounts start empty, so the device ends up with exactly these two. gprs keeps the
    // default number and type; pots is account 1, which getAccount(1, ...) finds later, and it
    // becomes chat.dial's POTS line.
    CGModemAccounts accounts;
    ModemAccount gprs;
    gprs.modemAPN = "internet";
    accounts.setAccount(gprs);
    ModemAccount pots;
    pots.accountNum = 1;
    pots.accountType = false;
    pots.modemNumber = "5551234";
    pots.modemUsername = "field";
    pots.modemPassword = password;
    accounts.setAccount(pots);
    device.setModemAccounts(accounts);

    // Unlike the accounts, the dial times start from the backed-up values, and clearIntervals
    // drops the interval the emulator reported, so only the new one remains.
    CGDialTimes times = device.getDialTimes();
    times.clearIntervals();
    times.setDialType(false);
    times.setOnBootDial(3);
    // The apply test expects this interval as "INTERVAL: 800,60" in modMgr.cfg, and dial type
    // false as "CONNECT_TYPE: ALWAYS".
    times.addInterval(DialInterval(480, 60));
    device.setDialTimes(times);
    return device;
}

std::string hexOf(const std::string& bytes) {
    // Two uppercase digits per byte, high nibble first: the bytes 0x1F and 0xA0 give "1FA0".
    // Iterating as unsigned char keeps the shift and mask on 0 to 255 for bytes from 0x80 up.
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0x0F];
    }
    return hex;
}

// Every byte value once, in order, but those in `left`.
std::string everyByteBut(const std::string& left) {
    // With left = "|" the result is 255 bytes in ascending order, the zero byte included; its
    // length comes from the appends, not from a terminator.
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (left.find(static_cast<char>(b)) == std::string::npos) bytes += static_cast<char>(b);
    return bytes;
}

// Saves the session with the two devices changed as the window would, and returns its path.
std::string editSession(const Site& site, const std::string& path) {
    // The changes are saved to a new edited.klx beside the file, so the backup itself stays as it
    // was written.
    KelmotSettings session = loaded(path);
    // The first device gets every page edited; the second only switches eth0 to DHCP and holds no
    // modem account.
    session.storeDevice(editedEverywhere(session, "00:90:E8:00:00:01"));
    Device second = deviceOf(session, "00:90:E8:00:00:02");
    CGNetworkSettings network = second.getNetworkSettings();
    NetworkSetting eth0;
    network.getInterface("eth0", eth0);
    eth0.configType = false; // DHCP
    network.setInterface(eth0);
    second.setNetworkSettings(network);
    session.storeDevice(second);
    std::string edited = site.path("edited.klx"), error;
    // EXPECT rather than ASSERT: a failed save is reported and the path is returned anyway.
    EXPECT_TRUE(SessionFile::save(session, edited, error)) << error;
    return edited;
}

} // namespace

TEST(Fleet, BackupOfASearchedSiteWritesWhatTheWindowSaves) {
    Site site("127.0.13.1", 3, {"--add-type", "VU4511"});
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string file = site.path("site.klx");
    std::string out, err;
    ASSERT_EQ(0, site.kelmotctl({"backup", "-o", file, "--search-address", "127.0.0.1",
                                 "--search-port", site.discoveryPort(), "--search-seconds", "1"},
                                out, err))
        << err;
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 127.0.13.1 ok",
                                        "00:90:E8:00:00:02 127.0.13.2 ok",
                                        "00:90:E8:00:00:03 127.0.13.3 ok"}),
              finishedGateways(err))
        << "the VU4511 is not backed up";
    // The summary is stdout's last line and counts saved against found gateways.
    EXPECT_EQ("saved 3 of 3 gateways to " + file, lines(out).back());

    const KelmotSettings session = loaded(file);
    EXPECT_EQ(3u, session.deviceCount());
    // Rendering the loaded session must give the file's own bytes, apart from the timestamp, so
    // the backup writes what SessionFile::render produces for the same settings.
    EXPECT_EQ(withoutTimestamp(SessionFile::render(session)),
              withoutTimestamp(TempDir::read(file)));

    const Device second = deviceOf(session, "00:90:E8:00:00:02");
    EXPECT_EQ("DA7110", second.getType().name());
    NetworkSetting seek0, eth0;
    ASSERT_TRUE(second.getNetworkSettings().getInterface("seek0", seek0));
    EXPECT_EQ("127.0.13.2", seek0.networkIP.toString());
    ASSERT_TRUE(second.getNetworkSettings().getInterface("eth0", eth0));
    EXPECT_TRUE(eth0.configType);
    EXPECT_EQ("127.0.13.2", eth0.networkIP.toString());
    EXPECT_EQ("255.0.0.0", eth0.networkMask.toString());
    EXPECT_EQ(1u, second.getDialTimes().intervalCount());
    EXPECT_EQ("appmgr 2.4.1", second.getApplications().entryFor(0).name);
    EXPECT_FALSE(second.getApplications().entryFor(2).active);
    EXPECT_EQ(4u, second.getApplications().entries().size());
}

TEST(Fleet, ABackupStoresNoGatewayUnderAMacItAnsweredTheSearchWithButDoesNotReport) {
    Site site("127.0.57.1", 3);
    ASSERT_TRUE(site.ok()) << site.errors();
    // Two answers swap the MAC addresses of the first two gateways; the third is true.
    auto announced = [&](const char* mac, int number) {
        // Each answer pairs a MAC with an address. The gateway at that address reports its own MAC
        // when asked, so the first two answers disagree with their gateways.
        GatewayAnnouncement gateway;
        gateway.hardwareId = DeviceType::DA7110;
        gateway.mac.fromString(mac);
        gateway.address.fromString(site.address(number));
        return gateway;
    };
    // The fake responder stands in for the site's discovery, so the search hears exactly these
    // three answers.
    FakeSearchResponder responder({announced("00:90:E8:00:00:02", 1),
                                   announced("00:90:E8:00:00:01", 2),
                                   announced("00:90:E8:00:00:03", 3)});
    ASSERT_TRUE(responder.ok());
    const std::string file = site.path("swapped.klx");
    const std::string report = site.path("swapped.json");
    std::string out, err;
    // Exit 1 is the error status both mismatched gateways end with.
    EXPECT_EQ(1, site.kelmotctl({"backup", "-o", file, "--report", report, "--search-address",
                                 "127.0.0.1", "--search-port", std::to_string(responder.port()),
                                 "--search-seconds", "1"},
                                out, err))
        << err;
    // At least one search request reached the fake responder, so the answers did come from it.
    EXPECT_LT(0, responder.requests());
    EXPECT_EQ((std::vector<std::string>{
                  "00:90:E8:00:00:01 127.0.57.1 error 1: Unknown device (answered the search as "
                  "00:90:E8:00:00:02 but reports MAC 00:90:E8:00:00:01)",
                  "00:90:E8:00:00:02 127.0.57.2 error 1: Unknown device (answered the search as "
                  "00:90:E8:00:00:01 but reports MAC 00:90:E8:00:00:02)",
                  "00:90:E8:00:00:03 127.0.57.3 ok"}),
              finishedGateways(err));

    // The session holds the one gateway that is what it answered as, nothing under another's
    // name.
    const KelmotSettings session = loaded(file);
    // macList must hold exactly gateway 3: a mismatched gateway is stored under neither the
    // announced MAC nor the reported one.
    EXPECT_EQ((std::vector<MacAddress>{deviceOf(session, "00:90:E8:00:00:03").getMac()}),
              session.macList());
    NetworkSetting seek0;
    ASSERT_TRUE(
        deviceOf(session, "00:90:E8:00:00:03").getNetworkSettings().getInterface("seek0", seek0));
    EXPECT_EQ("127.0.57.3", seek0.networkIP.toString());

    const Json written = Json::parse(TempDir::read(report));
    std::map<std::string, std::string> notes;
    // Notes are keyed by address; value("note", "") gives an empty note for an entry without one,
    // so gateway 3's empty note means it had none.
    for (const Json& entry : written.at("devices"))
        notes[entry.at("address").get<std::string>()] = entry.value("note", "");
    EXPECT_EQ("answered the search as 00:90:E8:00:00:02 but reports MAC 00:90:E8:00:00:01",
              notes["127.0.57.1"]);
    EXPECT_EQ("answered the search as 00:90:E8:00:00:01 but reports MAC 00:90:E8:00:00:02",
              notes["127.0.57.2"]);
    EXPECT_EQ("", notes["127.0.57.3"]);
    EXPECT_EQ(1, written.at("exitStatus").get<int>());
}

TEST(Fleet, ARetriedBackupStoresNoGatewayUnderAMacItsReportGaveAnotherGateway) {
    Site site("127.0.59.1", 2);
    ASSERT_TRUE(site.ok()) << site.errors();
    // The report remembers each address with the other gateway's MAC address.
    const std::string report = site.path("earlier.json");
    {
        // A hand-written report in which both gateways failed with result 4 and are listed under
        // each other's MACs, so --retry-failed takes both again.
        std::ofstream out(report);
        out << R"({"command":"backup","devices":[)"
            << R"({"address":"127.0.59.1","mac":"00:90:E8:00:00:02","result":4},)"
            << R"({"address":"127.0.59.2","mac":"00:90:E8:00:00:01","result":4}]})";
    }
    const std::string file = site.path("retried.klx");
    std::string out, err;
    // No gateway is named on the command line; --retry-failed takes the addresses and expected
    // MACs from the report.
    EXPECT_EQ(1, site.kelmotctl({"backup", "-o", file, "--retry-failed", report}, out, err)) << err;
    std::string progress, said;
    // Progress lines start with "["; the rest of stderr is joined without newlines into one
    // message.
    for (const std::string& line : lines(err)) {
        if (line.rfind("[", 0) == 0)
            progress += line + "\n";
        else
            said += line;
    }
    EXPECT_EQ((std::vector<std::string>{
                  "00:90:E8:00:00:01 127.0.59.1 error 1: Unknown device (was listed as "
                  "00:90:E8:00:00:02 but reports MAC 00:90:E8:00:00:01)",
                  "00:90:E8:00:00:02 127.0.59.2 error 1: Unknown device (was listed as "
                  "00:90:E8:00:00:01 but reports MAC 00:90:E8:00:00:02)"}),
              finishedGateways(progress))
        << err;
    EXPECT_EQ("kelmotctl: no gateway was backed up; " + file + " is left as it was", said);
    // The retry saved nothing, and since no file existed before, none is created.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Fleet, BackupOfListedGatewaysLeavesOutTheFaultyOnes) {
    // Gateway 2 answers with a damaged checksum and gateway 3 never answers.
    Site site("127.0.14.1", 4,
              {"--fault", "00:90:E8:00:00:02:bad-crc", "--fault", "00:90:E8:00:00:03:silent"});
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string file = site.path("listed.klx");
    std::string out, err;
    // With failures of status 2 and 4, the run exits 2, the status of the first failure in
    // command-line order.
    EXPECT_EQ(2, site.kelmotctl({"backup", "--json", "-o", file, site.address(1), site.address(2),
                                 site.address(3), site.address(4)},
                                out, err))
        << "the status of the first failure";

    // A gateway whose MAC was never learned is shown with "-" in place of the MAC, which sorts it
    // ahead of the MAC lines.
    EXPECT_EQ((std::vector<std::string>{"- 127.0.14.2 error 2: CRC mismatch (netstatus): the "
                                        "answer arrived damaged (status 2, CRC mismatch)",
                                        "- 127.0.14.3 error 4: Timout expired (netstatus): no "
                                        "answer within 1 s",
                                        "00:90:E8:00:00:01 127.0.14.1 ok",
                                        "00:90:E8:00:00:04 127.0.14.4 ok"}),
              finishedGateways(err));

    const Json document = parsed(out);
    EXPECT_EQ("backup", document["command"]);
    EXPECT_EQ(true, document["saved"]);
    EXPECT_EQ(2, document["exitStatus"]);
    // The JSON lists devices in command-line order, unlike the progress lines, so devices[1] is
    // gateway 2 and its MAC is null.
    const Json& devices = document["devices"];
    ASSERT_EQ(4u, devices.size());
    EXPECT_EQ("127.0.14.2", devices[1]["address"]);
    EXPECT_TRUE(devices[1]["mac"].is_null());
    EXPECT_EQ(2, devices[1]["result"]);
    EXPECT_EQ("CRC mismatch", devices[1]["resultText"]);
    EXPECT_EQ(4, devices[2]["result"]);

    const Json& first = devices[0];
    EXPECT_EQ("00:90:E8:00:00:01", first["mac"]);
    EXPECT_EQ(0, first["result"]);
    // A backup's sections come in this order, netstatus first.
    EXPECT_EQ(
        (std::vector<std::string>{"netstatus", "network", "sharing", "dialtimes", "applications"}),
        sectionNames(first));
    // The emulator's values serialize with configType as "STATIC", the dial type as "interval" and
    // each interval as a start and a duration.
    EXPECT_EQ((Json{{"configType", "STATIC"},
                    {"networkIP", "127.0.14.1"},
                    {"networkMask", "255.0.0.0"},
                    {"networkGateway", "127.0.0.1"}}),
              section(first, "network")["data"]);
    EXPECT_EQ((Json{{"natEnabled", true}, {"sharedIF", "lo"}}), section(first, "sharing")["data"]);
    EXPECT_EQ((Json{{"dialType", "interval"},
                    {"onBootDial", 15},
                    {"intervals", Json::array({{{"start", 120}, {"duration", 30}}})}}),
              section(first, "dialtimes")["data"]);
    EXPECT_EQ(4u, section(first, "applications")["data"].size());

    // Only the two gateways that answered are saved.
    const KelmotSettings session = loaded(file);
    EXPECT_EQ(2u, session.deviceCount());
    deviceOf(session, "00:90:E8:00:00:01");
    deviceOf(session, "00:90:E8:00:00:04");

    // A run where every gateway fails keeps the earlier backup.
    const std::string before = TempDir::read(file);
    // Backing up only the failing gateway exits 2 again; the file keeps its earlier bytes, because
    // a run in which no gateway succeeds does not overwrite it.
    EXPECT_EQ(2, site.kelmotctl({"backup", "-o", file, site.address(2)}, out, err));
    EXPECT_NE(std::string::npos, err.find("is left as it was")) << err;
    EXPECT_EQ(before, TempDir::read(file));
}

TEST(Fleet, ApplySendsEverySectionInItsOrderAndDiffThenFindsNothing) {
    Site site("127.0.15.1", 2);
    ASSERT_TRUE(site.ok()) << site.errors();
    std::string out, err;
    const std::string file = site.path("site.klx");
    // The backup first makes the session match the gateways, and editSession then changes it.
    ASSERT_EQ(0, site.kelmotctl({"backup", "-o", file, site.address(1), site.address(2)}, out, err))
        << err;
    const std::string edited = editSession(site, file);
    // The request log is read and dropped here, so the checks below see only what apply sends.
    site.requests();

    ASSERT_EQ(0, site.kelmotctl({"apply", edited, "--json"}, out, err)) << err;
    // The password apply sends must appear nowhere on stdout or stderr.
    EXPECT_EQ(std::string::npos, (out + err).find(password));
    const Json document = parsed(out);
    EXPECT_EQ(false, document["dryRun"]);
    const Json& first = document["devices"][0];
    // Apply's order is sharing, modem, dialtimes, then network last.
    EXPECT_EQ((std::vector<std::string>{"sharing", "modem", "dialtimes", "network"}),
              sectionNames(first));
    for (const Json& s : first["sections"])
        EXPECT_EQ(0, s["result"]) << s.dump();
    // The modem section's data names chat.dial as its file.
    EXPECT_EQ("chat.dial", section(first, "modem")["data"]["file"]);
    const Json& second = document["devices"][1];
    // Gateway 2 holds no modem account, so its modem section is skipped rather than sent.
    EXPECT_TRUE(section(second, "modem").contains("skipped")) << "it holds no account";

    // The eth0 record goes last, after the files, on the first gateway.
    std::vector<std::string> classes;
    // For each request that names gateway 1, the one character after the six-character "class=" is
    // taken, in the order the emulator logged the requests.
    for (const std::string& line : site.requests())
        if (line.find("00:90:E8:00:00:01") != std::string::npos)
            classes.push_back(line.substr(line.find("class=")).substr(6, 1));
    EXPECT_EQ((std::vector<std::string>{"8", "3", "0", "2"}), classes);

    const std::string mac1 = "00:90:E8:00:00:01";
    // The state files show what each section wrote: eth0.cfg from network, firewall.cfg from
    // sharing, chat.dial with the password in full, and modMgr.cfg from the dial times.
    EXPECT_EQ("mode static\naddress 10.20.0.5\nnetmask 255.255.0.0\ngateway 10.20.0.1\n",
              site.stateFile(mac1, "eth0.cfg"));
    EXPECT_EQ("NAT|ppp0|\n", site.stateFile(mac1, "firewall.cfg"));
    EXPECT_EQ("GPRS=internet|\nPOTS=5551234|field|" + std::string(password) + "|\n",
              site.stateFile(mac1, "chat.dial"));
    const std::string dialer = site.stateFile(mac1, "modMgr.cfg");
    EXPECT_NE(std::string::npos, dialer.find("CONNECT_TYPE: ALWAYS\nCONNECT_ON_START: 3\n"))
        << dialer;
    // The edited interval is present and the backed-up one, shown as 200,30, is gone, because
    // editedEverywhere cleared the intervals first.
    EXPECT_NE(std::string::npos, dialer.find("INTERVAL: 800,60\n")) << dialer;
    EXPECT_EQ(std::string::npos, dialer.find("INTERVAL: 200,30")) << dialer;
    // find returning 0 means gateway 2's eth0.cfg begins with "mode dhcp".
    EXPECT_EQ(0u, site.stateFile("00:90:E8:00:00:02", "eth0.cfg").find("mode dhcp\n"));

    // Once the session is applied, a diff against it finds every gateway the same and exits 0.
    EXPECT_EQ(0, site.kelmotctl({"diff", edited}, out, err)) << out << err;
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 127.0.15.1 same",
                                        "00:90:E8:00:00:02 127.0.15.2 same"}),
              lines(out));
}

TEST(Fleet, DryRunShowsTheFilesWithPasswordsMaskedAndSendsNothing) {
    Site site("127.0.16.1", 2);
    ASSERT_TRUE(site.ok()) << site.errors();
    std::string out, err;
    const std::string file = site.path("site.klx");
    ASSERT_EQ(0, site.kelmotctl({"backup", "-o", file, site.address(1), site.address(2)}, out, err))
        << err;
    const std::string edited = editSession(site, file);
    site.requests();
    // Gateway 1's firewall and dialer state before the dry run, to compare with afterwards.
    const std::string stateBefore = site.stateFile("00:90:E8:00:00:01", "firewall.cfg") +
                                    site.stateFile("00:90:E8:00:00:01", "modMgr.cfg");

    ASSERT_EQ(0, site.kelmotctl({"apply", edited, "--dry-run"}, out, err)) << err;
    // A dry run sends no request, and site.requests() would list any it did.
    EXPECT_TRUE(site.requests().empty()) << "a dry run reached a gateway";
    EXPECT_EQ(stateBefore, site.stateFile("00:90:E8:00:00:01", "firewall.cfg") +
                               site.stateFile("00:90:E8:00:00:01", "modMgr.cfg"));
    EXPECT_EQ(std::string::npos, (out + err).find(password));
    // Each file appears as a "MAC ADDRESS SECTION FILE" line followed by its text indented four
    // spaces, with the POTS password replaced by asterisks.
    const std::string prefix = "00:90:E8:00:00:01 127.0.16.1 ";
    const std::vector<std::string> shown = lines(out);
    ASSERT_GE(shown.size(), 5u) << out;
    EXPECT_EQ(prefix + "sharing firewall.cfg", shown[0]);
    EXPECT_EQ("    NAT|ppp0|", shown[1]);
    EXPECT_EQ(prefix + "modem chat.dial", shown[2]);
    EXPECT_EQ("    GPRS=internet|", shown[3]);
    EXPECT_EQ("    POTS=5551234|field|********|", shown[4]);

    // --only and --sections narrow the run; JSON carries the same masked text.
    ASSERT_EQ(0, site.kelmotctl({"apply", edited, "--dry-run", "--json", "--only",
                                 "00:90:e8:00:00:01", "--sections", "modem"},
                                out, err))
        << err;
    const Json document = parsed(out);
    // The --only MAC was given in lowercase yet chose gateway 1, and --sections kept the modem
    // section alone.
    ASSERT_EQ(1u, document["devices"].size());
    EXPECT_EQ(std::vector<std::string>{"modem"}, sectionNames(document["devices"][0]));
    // The JSON carries the file text with the same mask.
    EXPECT_EQ("GPRS=internet|\nPOTS=5551234|field|********|\n",
              section(document["devices"][0], "modem")["data"]["text"]);
    // Even a dry run prints a progress line for its one gateway.
    EXPECT_EQ(std::vector<std::string>{"[1/1] 00:90:E8:00:00:01 127.0.16.1 ok"}, lines(err));
    EXPECT_TRUE(site.requests().empty());

    // Exit 66 for an --only MAC the session lacks; exit 64 for "applications", which is not among
    // the sections apply sends.
    EXPECT_EQ(66, site.kelmotctl({"apply", edited, "--only", "00:90:E8:00:00:09"}, out, err));
    EXPECT_NE(std::string::npos, err.find("no device 00:90:E8:00:00:09")) << err;
    EXPECT_EQ(64, site.kelmotctl({"apply", edited, "--sections", "applications"}, out, err));
}

TEST(Fleet, DiffReportsExactlyTheFieldsChangedBehindTheSessionsBack) {
    // Gateway 4 answers every request with status 9.
    Site site("127.0.17.1", 4, {"--fault", "00:90:E8:00:00:04:status:9"});
    ASSERT_TRUE(site.ok()) << site.errors();
    std::string out, err;
    const std::string file = site.path("site.klx");
    ASSERT_EQ(
        0, site.kelmotctl({"backup", "-o", file, site.address(1), site.address(2), site.address(3)},
                          out, err))
        << err;
    // The faulty gateway joins the session by hand, as manual entry would add it.
    ASSERT_NO_FATAL_FAILURE(
        addGateway(file, "00:90:E8:00:00:03", "00:90:E8:00:00:04", site.address(4)));

    ASSERT_EQ(0, site.gatewayCommand(2, {"put-sharing", "eth0"}));
    ASSERT_EQ(0, site.gatewayCommand(2, {"put-network", "eth0", "static", "127.0.17.2",
                                         "255.255.0.0", "127.0.0.1"}));

    // diff's own status: the gateway's 9 is on its line.
    EXPECT_EQ(2, site.kelmotctl({"diff", file}, out, err)) << "a failure outweighs a difference";
    // There is one line per differing field, with both values quoted. Gateway 4's first section
    // fails, and each later section is reported skipped rather than fetched.
    EXPECT_EQ((std::vector<std::string>{
                  "00:90:E8:00:00:01 127.0.17.1 same",
                  "00:90:E8:00:00:02 127.0.17.2 network networkMask session=\"255.0.0.0\" "
                  "gateway=\"255.255.0.0\"",
                  "00:90:E8:00:00:02 127.0.17.2 sharing natEnabled session=\"false\" "
                  "gateway=\"true\"",
                  "00:90:E8:00:00:02 127.0.17.2 sharing sharedIF session=\"\" gateway=\"eth0\"",
                  "00:90:E8:00:00:03 127.0.17.3 same",
                  "00:90:E8:00:00:04 127.0.17.4 network error 9: Data size was too large",
                  "00:90:E8:00:00:04 127.0.17.4 sharing skipped: not fetched after an earlier "
                  "failure",
                  "00:90:E8:00:00:04 127.0.17.4 dialtimes skipped: not fetched after an earlier "
                  "failure",
                  "00:90:E8:00:00:04 127.0.17.4 applications skipped: not fetched after an "
                  "earlier failure"}),
              lines(out));
    // finishedGateways also checks the counters; a gateway with differences finishes with the
    // outcome "differs".
    const std::vector<std::string> finished = finishedGateways(err);
    EXPECT_NE(std::find(finished.begin(), finished.end(), "00:90:E8:00:00:02 127.0.17.2 differs"),
              finished.end())
        << err;

    // --only takes a comma-separated list. Without gateway 4 no failure remains, and the status is
    // 1, that of a difference.
    ASSERT_EQ(
        1, site.kelmotctl({"diff", file, "--json", "--only", "00:90:E8:00:00:01,00:90:E8:00:00:02"},
                          out, err));
    const Json document = parsed(out);
    EXPECT_EQ(1, document["exitStatus"]);
    const Json& devices = document["devices"];
    ASSERT_EQ(2u, devices.size());
    EXPECT_EQ(false, devices[0]["differs"]);
    EXPECT_EQ(true, devices[1]["differs"]);
    // Each difference records the field with its session and gateway values; matching sections
    // carry an empty list.
    EXPECT_EQ(
        (Json::array(
            {{{"field", "networkMask"}, {"session", "255.0.0.0"}, {"gateway", "255.255.0.0"}}})),
        section(devices[1], "network")["data"]["differences"]);
    EXPECT_EQ(2u, section(devices[1], "sharing")["data"]["differences"].size());
    EXPECT_TRUE(section(devices[1], "dialtimes")["data"]["differences"].empty());
    EXPECT_TRUE(section(devices[1], "applications")["data"]["differences"].empty());
}

// The texts a backup keeps hold whatever the gateway sent: package names any byte but the
// "|" that ends them (the zero byte and line ends included), the shared interface any byte
// but "|" and the line feed, in lines of at most 127 bytes, so three gateways share them.
TEST(Fleet, EveryByteTheGatewaysSendSurvivesBackupDiffAndApply) {
    // 255 bytes: every value except '|'.
    const std::string names = everyByteBut("|");
    // Starts with blanks and ends in CR LF, with high bytes between, so any trimming or line-end
    // handling of a package name would show.
    const std::string blanksAround = " \t\xEE\x80\x80 x\xFF\r\n";
    // 254 bytes, without '|' or the line feed, cut below into pieces of 100, 100 and 54 bytes, one
    // per gateway.
    const std::string interfaces = everyByteBut(std::string("|\n", 2));
    const std::string macs[] = {"00:90:E8:00:00:01", "00:90:E8:00:00:02", "00:90:E8:00:00:03"};
    const std::string shared[] = {interfaces.substr(0, 100), interfaces.substr(100, 100),
                                  interfaces.substr(200)};
    // KeptFiles seeds each emulated gateway's state with these firewall.cfg texts before the site
    // starts.
    Site::KeptFiles kept;
    for (int i = 0; i < 3; ++i)
        kept[macs[i]]["firewall.cfg"] = "NAT|" + shared[i] + "|\n";
    // Package names reach the emulator as hex so every byte passes through its command line; the
    // number before each colon is the slot that entryFor(3), entryFor(4) and entryFor(6) read
    // back.
    Site site("127.0.18.1", 3,
              {"--package-name", "3:" + hexOf(names), "--package-name",
               "4:" + hexOf(std::string(names.rbegin(), names.rend())), "--package-name",
               "6:" + hexOf(blanksAround)},
              kept);
    ASSERT_TRUE(site.ok()) << site.errors();
    std::string out, err;
    const std::string file = site.path("bytes.klx");
    ASSERT_EQ(
        0, site.kelmotctl({"backup", "-o", file, site.address(1), site.address(2), site.address(3)},
                          out, err))
        << err;

    const KelmotSettings session = loaded(file);
    for (int i = 0; i < 3; ++i) {
        // Names the gateway in any failure raised inside this iteration.
        SCOPED_TRACE(macs[i]);
        const Device device = deviceOf(session, macs[i]);
        EXPECT_EQ(names, device.getApplications().entryFor(3).name);
        EXPECT_EQ(std::string(names.rbegin(), names.rend()),
                  device.getApplications().entryFor(4).name);
        EXPECT_EQ(blanksAround, device.getApplications().entryFor(6).name);
        EXPECT_EQ(shared[i], device.getFirewallSettings().getSharedIF());
    }

    // A diff against the untouched gateways finds all three the same, so the comparison handles
    // every byte too.
    EXPECT_EQ(0, site.kelmotctl({"diff", file}, out, err)) << out << err;
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 127.0.18.1 same",
                                        "00:90:E8:00:00:02 127.0.18.2 same",
                                        "00:90:E8:00:00:03 127.0.18.3 same"}),
              lines(out));

    // Changed behind the session's back, then put back by applying it.
    for (int number = 1; number <= 3; ++number)
        ASSERT_EQ(0, site.gatewayCommand(number, {"put-sharing", "eth0"}));
    // After the direct change on every gateway, the diff finds differences and exits 1.
    EXPECT_EQ(1, site.kelmotctl({"diff", file}, out, err)) << out << err;
    ASSERT_EQ(0, site.kelmotctl({"apply", file}, out, err)) << out << err;
    // Apply restores each gateway's firewall.cfg from the session byte for byte.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kept[macs[i]]["firewall.cfg"], site.stateFile(macs[i], "firewall.cfg"))
            << macs[i];
    EXPECT_EQ(0, site.kelmotctl({"diff", file}, out, err)) << out << err;
}

// Every outcome a script may tell apart, through the real program, in the order given (the
// backup writes the session the later lines read; put-sharing makes the diff after it
// differ). Options stand before the command word, after it and among its arguments.
TEST(Fleet, ExitStatusesTellEachOutcomeApart) {
    // Gateway 3 answers with status 12, so a command aimed at it fails with that status.
    Site site("127.0.31.1", 3, {"--fault", "00:90:E8:00:00:03:status:12"});
    ASSERT_TRUE(site.ok()) << site.errors();
    // The config port is passed explicitly, because run() invokes the binary with only the words
    // given.
    const std::string port = site.configPort();
    const std::string gw1 = site.address(1), gw2 = site.address(2), gw3 = site.address(3);
    const std::string file = site.path("site.klx"), other = site.path("other.klx");
    const std::string faulty = site.path("faulty.klx"), missing = site.path("missing.klx");
    std::string out, err;
    // Runs kelmotctl with the given words under a 60-second limit, leaving its output in out and
    // err.
    auto run = [&out, &err](std::vector<std::string> args) {
        args.insert(args.begin(), KELMOTCTL_PATH);
        return runToEnd(args, out, err, Seconds(60));
    };
    // The task's own example: the gateway's port before the command word.
    ASSERT_EQ(0, run({"--port", port, "backup", "-o", file, gw1, gw2})) << err;
    // faulty.klx is the session plus gateway 3, so a diff of it meets status 12.
    std::filesystem::copy_file(file, faulty);
    ASSERT_NO_FATAL_FAILURE(addGateway(faulty, "00:90:E8:00:00:01", "00:90:E8:00:00:03", gw3));

    // Every usage error ends with this line after its message.
    const std::string usage = "\nusage: kelmotctl [OPTION]... COMMAND [ARG]... "
                              "(kelmotctl --help lists them)\n";
    // Statuses the table expects: 0 for success, the gateway's own status for a gateway command,
    // 64 for usage, 66 for a session file that cannot be read or lacks the device, 69 for a search
    // that hears nobody, 1 for a difference and 2 for a diff whose gateway failed.
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string errHas; ///< for a usage error, its whole first line after "kelmotctl: "
    } cases[] = {
        // Success, with options on either side of the command word and in "=" forms.
        {{"diff", file, "--port=" + port, "--jobs=4", "--timeout", "5"}, 0, ""},
        {{gw1, "--timeout=5", "get-network", "--port", port, "eth0"}, 0, ""},
        {{"--port", port, "apply", "--dry-run", file, "--only=00:90:E8:00:00:02"}, 0, ""},
        // A gateway command exits with the gateway's status code.
        {{"--port", port, gw3, "get-sharing"}, 12, "error 12: "},
        // Usage errors name the option, or the word, and point to --help.
        {{"--bogus", gw1, "reboot"}, 64, "unknown option '--bogus'"},
        {{gw1, "reboot", "--port"}, 64, "option '--port' needs a value"},
        {{"--trace=yes", gw1, "sysinfo"}, 64, "option '--trace' takes no value"},
        {{"search", "--jobs", "4"}, 64, "search does not take option '--jobs'"},
        {{gw1, "reboot", "--json", "--port", port}, 64, "reboot does not take option '--json'"},
        {{"session", "show", file, "--trace"}, 64, "session does not take option '--trace'"},
        {{"diff", file, "--jobs", "25"}, 64, "--jobs: '25' is not a number from 1 to 24"},
        {{"diff", file, "--jobs=0"}, 64, "--jobs: '0' is not a number from 1 to 24"},
        {{"--port", "0", gw1, "reboot"}, 64, "--port: '0' is not a port from 1 to 65535"},
        {{"diff", file, "--timeout", "0"},
         64,
         "--timeout: '0' is not a positive number of seconds"},
        {{"backup", "-o", other, "127.1"}, 64, "'127.1' is not a dotted IPv4 address"},
        {{"127.0.31.256", "reboot"}, 64, "'127.0.31.256' is not a dotted IPv4 address"},
        {{"frobnicate", "--port", port}, 64, "unknown command 'frobnicate'"},
        {{"--port", port, "--", gw1, "reboot", "--trace"}, 64, "reboot takes no arguments"},
        // search and backup read their target lists alike.
        {{"search", "--address", "127.1"},
         64,
         "--address: '127.1' is neither an IPv4 address nor a block such as 10.20.0.0/24"},
        {{"backup", "-o", other, "--search-address=127.1"},
         64,
         "--search-address: '127.1' is neither an IPv4 address nor a block such as "
         "10.20.0.0/24"},
        {{"search", "--address", "10.0.0.0/8"},
         64,
         "--address: '10.0.0.0/8' names more than 65,536 addresses: search a block of /16 or "
         "narrower, or several blocks"},
        {{"backup", "--search-address", "10.0.0.0/8", "-o", other},
         64,
         "--search-address: '10.0.0.0/8' names more than 65,536 addresses: search a block of "
         "/16 or narrower, or several blocks"},
        // Session files that cannot be read, or lack the device named.
        {{"diff", missing, "--port", port}, 66, "cannot read session file " + missing},
        {{"apply", file, "--only", "00:90:E8:00:00:09", "--port", port},
         66,
         "no device 00:90:E8:00:00:09 in " + file},
        {{gw1, "put-modem", missing, "00:90:E8:00:00:01", "--port", port},
         66,
         "cannot read session file " + missing},
        {{"session", "show", missing}, 66, "cannot read session file " + missing},
        // A backup whose search hears nobody.
        {{"backup", "-o", other, "--search-address", "127.0.0.3", "--search-port",
          site.discoveryPort(), "--search-seconds", "1"},
         69,
         "the search found no DA7110 gateway"},
        // diff: the same, then changed behind the session's back, then a failing gateway.
        {{"diff", file, "--port", port}, 0, ""},
        {{gw2, "put-sharing", "eth0", "--port", port}, 0, ""},
        {{"diff", file, "--port", port}, 1, "differs"},
        {{"--port", port, "diff", faulty, "--json"}, 2, "error 12: "},
    };
    for (const auto& c : cases) {
        // The joined words name the case in failure messages.
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(c.exit, run(c.args)) << err;
        // A usage error must put exactly its message and the usage line on stderr and nothing on
        // stdout; any other case only needs errHas somewhere in stderr, and a success's empty
        // errHas always matches.
        if (c.exit == 64) {
            EXPECT_EQ("kelmotctl: " + c.errHas + usage, err);
            EXPECT_EQ("", out);
        } else {
            EXPECT_NE(std::string::npos, err.find(c.errHas)) << err;
        }
    }
    // Neither the refused backups nor the search that heard nobody created other.klx.
    EXPECT_FALSE(std::filesystem::exists(other)) << "a refused or empty backup writes nothing";
}

// An output never lands on what the command reads or on its other output: refused before
// any gateway hears of it, with every file left as it was.
TEST(Fleet, AnOutputThatIsAnInputOrTheOtherOutputIsRefusedBeforeAnyGatewayIsContacted) {
    Site site("127.0.33.1", 2);
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string gw1 = site.address(1);
    const std::string session = site.path("site.klx");
    std::string out, err;
    // A backup and then a diff with --report give a session and a report to protect.
    ASSERT_EQ(0, site.kelmotctl({"backup", "-o", session, gw1, site.address(2)}, out, err)) << err;
    const std::string report = site.path("report.json");
    ASSERT_EQ(0, site.kelmotctl({"diff", session, "--report", report}, out, err)) << err;
    const std::string package = site.path("fw.pkg");
    // A 3000-byte package, the input of the rollout cases.
    std::ofstream(package, std::ios::binary) << std::string(3000, 'k');
    const std::string hard = site.path("hard.klx");
    // Three more names for the session: a hard link, a symbolic link and a path through sub/.. all
    // reach the same file.
    std::filesystem::create_hard_link(session, hard);
    const std::string soft = site.path("soft.klx");
    std::filesystem::create_symlink(session, soft);
    std::filesystem::create_directory(site.path("sub"));
    const std::string roundabout = site.path("sub/../site.klx");
    // fresh.json never exists, so refusing it shows a collision is caught even before the file is
    // there.
    const std::string fresh = site.path("fresh.json");
    // Contents before the cases, compared after each case to show that nothing was written.
    const std::map<std::string, std::string> before = {{session, TempDir::read(session)},
                                                       {report, TempDir::read(report)},
                                                       {package, TempDir::read(package)}};
    // The request log is dropped so each case checks only its own requests.
    site.requests();

    const std::string usage = "\nusage: kelmotctl [OPTION]... COMMAND [ARG]... "
                              "(kelmotctl --help lists them)\n";
    // The refusal names the session as the command line gave it, while the report may be any other
    // name for that file: the hard-link case names session, the symbolic-link case names soft.
    const struct {
        std::vector<std::string> args;
        std::string refusal;
    } cases[] = {
        {{"diff", session, "--report", session},
         "refusing to write the report over the session file " + session},
        {{"apply", "--dry-run", session, "--report", session},
         "refusing to write the report over the session file " + session},
        {{"apply", session, "--report", hard},
         "refusing to write the report over the session file " + session},
        {{"diff", soft, "--report", session},
         "refusing to write the report over the session file " + soft},
        {{"diff", roundabout, "--report", session},
         "refusing to write the report over the session file " + roundabout},
        {{"rollout", "5", package, "--session", session, "--report", soft},
         "refusing to write the report over the session file " + session},
        {{"rollout", "5", package, gw1, "--report", package},
         "refusing to write the report over the package " + package},
        {{"backup", "-o", report, "--report", report, gw1},
         "refusing to write the backup over the report file " + report},
        {{"backup", "-o", fresh, "--report", fresh, gw1},
         "refusing to write the backup over the report file " + fresh},
        {{"backup", "-o", report, "--retry-failed", report},
         "refusing to write the backup over the --retry-failed report " + report},
        // The earlier report keeps the gateways that ended well; a retry's report would
        // hold only the retried ones.
        {{"diff", session, "--retry-failed", report, "--report", report},
         "refusing to write the report over the --retry-failed report " + report},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(64, site.kelmotctl(c.args, out, err));
        // Exit 64, with exactly the refusal and the usage line on stderr.
        EXPECT_EQ("kelmotctl: " + c.refusal + usage, err);
        EXPECT_TRUE(site.requests().empty()) << "a gateway was contacted";
        for (const auto& [path, text] : before)
            EXPECT_EQ(text, TempDir::read(path)) << path;
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
}

// The report and the backup go through the one writer: a name that is no file is refused
// with the reason and a failed report write is a failed run; a link is written through.
TEST(Fleet, TheReportAndTheBackupRefuseWhatIsNoFileAndWriteThroughLinks) {
    Site site("127.0.34.1", 1);
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string gw1 = site.address(1);
    const std::string session = site.path("site.klx");
    std::string out, err;
    ASSERT_EQ(0, site.kelmotctl({"backup", "-o", session, gw1}, out, err)) << err;

    // A FIFO, a directory and a bound socket, none of them a regular file; each must be refused
    // with its kind.
    const std::string fifo = site.path("fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string folder = site.path("folder");
    std::filesystem::create_directory(folder);
    const std::string socketPath = site.path("socket");
    // A Unix socket bound at socketPath makes the path exist as a socket file; the descriptor is
    // closed after the loop.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sun_path's size less one byte is copied, and the zero-initialized address keeps the
    // terminator.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
    struct Planted {
        std::string path;
        std::string reason;
    };
    std::vector<Planted> planted = {
        {fifo, "it is a FIFO"}, {folder, "it is a directory"}, {socketPath, "it is a socket"}};
    const std::string device = site.path("device");
    // Creating a character device needs privileges the run may lack, so that row is added only
    // when mknod succeeds.
    if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0)
        planted.push_back({device, "it is a device"});
    else
        std::cout << "[ SKIPPED  ] the device row: mknod is not permitted here (not root)\n";
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.path);
        // The diff itself finds nothing: only the report's failure makes the status.
        EXPECT_EQ(66, site.kelmotctl({"diff", session, "--report", p.path}, out, err));
        // The writer's reason is nested inside the report's message, and the status is 66 although
        // the diff itself found nothing.
        EXPECT_NE(std::string::npos, err.find("cannot write the report " + p.path +
                                              ": cannot write " + p.path + ": " + p.reason))
            << err;
        // The backup's output is refused for the same reason.
        EXPECT_EQ(66, site.kelmotctl({"backup", "-o", p.path, gw1}, out, err));
        EXPECT_NE(std::string::npos, err.find("cannot write " + p.path + ": " + p.reason)) << err;
        // The planted path is not left as a symbolic link, so neither command replaced it with
        // one.
        EXPECT_EQ(std::filesystem::symlink_status(p.path).type(),
                  std::filesystem::status(p.path).type());
    }
    // The FIFO is still a FIFO and the directory still empty after both commands.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(folder) && std::filesystem::is_empty(folder));
    ::close(listener);

    // Links, as a site keeps "current" pointing at this month's files; one whose file is
    // not made yet.
    std::filesystem::create_directory(site.path("2026-12"));
    // The target exists with the text "old" and mode 0644, and current.klx points to it by a
    // relative path.
    const std::string kept = site.path("2026-12/site.klx");
    std::ofstream(kept) << "old";
    ASSERT_EQ(0, ::chmod(kept.c_str(), 0644));
    const std::string current = site.path("current.klx");
    std::filesystem::create_symlink("2026-12/site.klx", current);
    const std::string currentReport = site.path("current.json");
    // This link points at a file not yet created.
    std::filesystem::create_symlink("2026-12/report.json", currentReport);
    ASSERT_EQ(0,
              site.kelmotctl({"backup", "-o", current, "--report", currentReport, gw1}, out, err))
        << err;
    // Both are still links afterwards: the files behind them were written and the links were not
    // replaced.
    EXPECT_TRUE(std::filesystem::is_symlink(current));
    EXPECT_TRUE(std::filesystem::is_symlink(currentReport));
    KelmotSettings backedUp;
    EXPECT_TRUE(SessionFile::load(kept, backedUp));
    EXPECT_EQ(1u, backedUp.deviceCount());
    // The session behind the link ends up readable and writable by its owner only, although it was
    // 0644 before.
    EXPECT_EQ((std::filesystem::perms::owner_read | std::filesystem::perms::owner_write),
              std::filesystem::status(kept).permissions())
        << "a session holds modem passwords";
    // The report was created at the dangling link's target.
    const Json written = Json::parse(TempDir::read(site.path("2026-12/report.json")));
    EXPECT_EQ("backup", written["command"]);
    EXPECT_EQ(true, written["saved"]);
}

namespace {

void writeFile(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte, and the temporary stream closes the file at the
    // end of the statement.
    std::ofstream(path, std::ios::binary) << text;
}

// The gateway MAC addresses named in request lines, once each, in the order first seen.
std::vector<std::string> macsIn(const std::vector<std::string>& requests) {
    std::vector<std::string> macs;
    // Matches the site's gateway MACs, which differ only in their last byte.
    const std::regex mac("00:90:E8:00:00:[0-9A-F]{2}");
    for (const std::string& line : requests) {
        std::smatch found;
        if (std::regex_search(line, found, mac) &&
            std::find(macs.begin(), macs.end(), found.str()) == macs.end())
            macs.push_back(found.str());
    }
    // The list is sorted before it is returned, so callers compare against a sorted list.
    std::sort(macs.begin(), macs.end());
    return macs;
}

} // namespace

TEST(Fleet, RolloutTellsEachGatewaysOutcomeAndARetryTakesOnlyTheFailedOnes) {
    // 1 healthy; 2 refuses with status 12; 3 takes the package but its slot then shows
    // another one; 4 is dead (nothing listens at its address).
    Site site("127.0.16.1", 3,
              {"--fault", "00:90:E8:00:00:02:status:12", "--raw-answer",
               "00:90:E8:00:00:03:package-status:\\x05\\x01other.pkg|"});
    // The site has three gateways, so address(4) has no emulator behind it. Gateway 3's raw
    // package-status answer makes its slot show other.pkg.
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string package = site.path("fw-3.0.pkg");
    // A 3000-byte package to upload to slot 5.
    writeFile(package, std::string(3000, 'k'));
    const std::string report = site.path("rollout.json");
    std::string out, err;
    // Exit 12 is the first failure in command-line order. Gateway 4's status 15 comes later, and
    // gateway 3's unconfirmed upload carries no error status.
    EXPECT_EQ(12, site.kelmotctl({"rollout", "5", package, site.address(1), site.address(2),
                                  site.address(3), site.address(4), "--report", report, "--jobs=3"},
                                 out, err))
        << err;
    // stdout lists the gateways in command-line order, with "-" for the MAC.
    EXPECT_EQ((std::vector<std::string>{
                  "- 127.0.16.1 ok",
                  "- 127.0.16.2 error 12: Target does not have enough room to handle a "
                  "transmission of this size (package)",
                  "- 127.0.16.3 uploaded, not confirmed: the slot shows \"other.pkg\"",
                  "- 127.0.16.4 error 15: Could not establish a connection (package): the "
                  "gateway could not be reached (status 15)"}),
              lines(out))
        << err;
    // The log is dropped before the retry.
    site.requests();

    const Json written = Json::parse(TempDir::read(report));
    EXPECT_EQ("rollout", written["command"]);
    EXPECT_EQ(12, written["exitStatus"]);
    ASSERT_EQ(4u, written["devices"].size());
    // devices[2] is gateway 3, whose state the report records as unconfirmed.
    EXPECT_EQ("unconfirmed", written["devices"][2]["state"]);

    // Only the three that did not end well are taken again; the healthy one hears nothing.
    const std::string again = site.path("again.json");
    // The retry takes from the report the three gateways that did not end well; gateway 2 again
    // makes the status 12.
    EXPECT_EQ(12,
              site.kelmotctl({"rollout", "5", package, "--retry-failed", report, "--report", again},
                             out, err))
        << err;
    EXPECT_EQ(3u, lines(out).size()) << out;
    // Only gateways 2 and 3 log requests: gateway 1 is not retried, and nothing listens for
    // gateway 4.
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:02", "00:90:E8:00:00:03"}),
              macsIn(site.requests()));

    // Refused before any gateway hears of it: a missing package, a slot out of range, both
    // gateways and a session, a report that is not one or is of a later version.
    writeFile(site.path("not-a-report.json"), "{\"devices\": 3}");
    // Two reports to refuse: one whose devices member is no list, and one declaring a later
    // schema.
    writeFile(site.path("later.json"), R"({"schema":"kelmot/2","command":"rollout","devices":[]})");
    struct Refusal {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Each refusal's status and a part of its message: 66 for a file that cannot be read as
    // needed, 64 for usage.
    const std::vector<Refusal> refusals = {
        {{"rollout", "5", site.path("none.pkg"), site.address(1)}, 66, "cannot send"},
        {{"rollout", "256", package, site.address(1)}, 64, "SLOT: '256'"},
        {{"rollout", "5", package, "--session", report, site.address(1)}, 64, "not both"},
        {{"rollout", "5", package}, 64, "rollout needs --session SESSION or a GATEWAY"},
        {{"rollout", "5", package, "--retry-failed", site.path("not-a-report.json")},
         66,
         "cannot read the report"},
        {{"rollout", "5", package, "--retry-failed", site.path("later.json")},
         66,
         "it is a \"kelmot/2\" report"},
    };
    for (const Refusal& refusal : refusals) {
        // The third word tells the cases apart in a failure.
        SCOPED_TRACE(refusal.args[2]);
        EXPECT_EQ(refusal.status, site.kelmotctl(refusal.args, out, err));
        EXPECT_NE(std::string::npos, err.find(refusal.message)) << err;
    }
    // None of the refused runs sent any request.
    EXPECT_TRUE(site.requests().empty());
}

TEST(Fleet, CtrlCStopsABackupAtOnceWithAValidReportAndTheOldSessionKept) {
    // Gateway 1 answers; 2 and 3 never do, so the run is still waiting on them (with a
    // long time-out) when the signal comes; 4 is not reached with two jobs.
    Site site("127.0.17.1", 4,
              {"--fault", "00:90:E8:00:00:02:silent", "--fault", "00:90:E8:00:00:03:silent"});
    ASSERT_TRUE(site.ok()) << site.errors();
    // Both signals must end the run the same way, with exit 130.
    for (int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        const std::string file = site.path("site.klx");
        // Reset on each pass so the check below shows the interrupted run left it untouched.
        writeFile(file, "an earlier backup");
        const std::string report = site.path("backup.json");
        // A fresh TMPDIR on each pass, so a payload file left behind would show.
        TempDir tmp;
        // Runs in the background through env so TMPDIR points at tmp. The addresses go in as 2, 1,
        // 3, 4, so with two jobs gateways 2 and 1 start first.
        ChildProcess run({"/usr/bin/env", "TMPDIR=" + tmp.path(), KELMOTCTL_PATH, "backup", "-o",
                          file, "--report", report, "--jobs", "2", "--timeout", "60", "--port",
                          site.configPort(), site.address(2), site.address(1), site.address(3),
                          site.address(4)});
        // Gateway 2 waits; 1 finishes, and 3 takes its place and waits too.
        std::string line;
        // The predicate accepts no line, so each call only waits up to 0.1 s while output gathers:
        // at most 300 waits, about 30 s, for the first progress line.
        for (int tries = 0; tries < 300 && run.err().find("[1/4]") == std::string::npos; ++tries)
            run.waitForLine([](const std::string&) { return false; }, line, Seconds(0.1));
        ASSERT_NE(std::string::npos, run.err().find("[1/4] 00:90:E8:00:00:01")) << run.err();
        bool thirdAsked = false;
        // Polls the request log until a request names gateway 3, so the signal comes while gateway
        // 3 is in flight.
        for (int tries = 0; tries < 100 && !thirdAsked; ++tries)
            for (const std::string& request : site.requests())
                thirdAsked |= request.find("127.0.17.3") != std::string::npos;
        ASSERT_TRUE(thirdAsked) << "gateway 3 is being waited on";
        run.signal(number);
        // The message counts gateways 2, 1 and 3 as reached.
        EXPECT_EQ(130, run.wait(Seconds(30))) << run.err();
        EXPECT_NE(std::string::npos, run.err().find("interrupted: 3 of 4 gateways reached"))
            << run.err();
        EXPECT_EQ("an earlier backup", TempDir::read(file)) << "the old session is kept";
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "a payload file is left";

        const Json written = Json::parse(TempDir::read(report));
        EXPECT_EQ(130, written["exitStatus"]);
        EXPECT_EQ(false, written["saved"]);
        // Report entries follow the command line, gateway 2 first and gateway 4 last; result 100
        // marks each gateway cut short in flight.
        const Json& devices = written["devices"];
        ASSERT_EQ(4u, devices.size());
        EXPECT_EQ("127.0.17.2", devices[0]["address"]);
        EXPECT_EQ(100, devices[0]["result"]) << "cut short in flight";
        EXPECT_EQ(0, devices[1]["result"]);
        EXPECT_EQ(100, devices[2]["result"]);
        EXPECT_EQ("not-reached", devices[3]["state"]);
        // The gateway never reached is also named on stdout.
        EXPECT_NE(std::string::npos, run.out().find("- 127.0.17.4 not reached")) << run.out();
    }
}

namespace {

// The emulator's request lines that name `what` (a file name, an address).
std::size_t requestsNaming(const std::vector<std::string>& requests, const std::string& what) {
    return static_cast<std::size_t>(
        std::count_if(requests.begin(), requests.end(), [&](const std::string& line) {
            return line.find(what) != std::string::npos;
        }));
}

} // namespace

TEST(Fleet, RolloutAndApplyWorkOnEachAddressOnce) {
    Site site("127.0.61.1", 2);
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string package = site.path("fw-4.0.pkg");
    writeFile(package, std::string(2000, 'p'));
    std::string out, err;
    const std::string gw1 = site.address(1);
    // The same address given four times is worked on once.
    EXPECT_EQ(0, site.kelmotctl({"rollout", "5", package, gw1, gw1, gw1, gw1}, out, err)) << err;
    EXPECT_EQ(std::vector<std::string>{"- 127.0.61.1 ok"}, lines(out));
    // stderr holds only the one progress line; the repeated addresses are dropped without a
    // message.
    EXPECT_EQ(std::vector<std::string>{"[1/1] - 127.0.61.1 ok"}, lines(err)) << "nothing to say";
    // Counts requests carrying the package's quoted name.
    EXPECT_EQ(1u, requestsNaming(site.requests(), "name=\"fw-4.0.pkg\"")) << "uploaded once";

    // A session holding a third device at gateway 1's address: apply sends gateway 1 the
    // first device's sections only, and names the one left out.
    const std::string file = site.path("site.klx");
    ASSERT_EQ(0, site.kelmotctl({"backup", "-o", file, gw1, site.address(2)}, out, err)) << err;
    // A third device, cloned from gateway 2, is placed at gateway 1's address.
    ASSERT_NO_FATAL_FAILURE(addGateway(file, "00:90:E8:00:00:02", "00:90:E8:00:00:03", gw1));
    // The log is dropped so the counts below see only apply.
    site.requests();
    EXPECT_EQ(0, site.kelmotctl({"apply", file, "--sections", "sharing"}, out, err)) << err;
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 127.0.61.1 sharing ok",
                                        "00:90:E8:00:00:02 127.0.61.2 sharing ok"}),
              lines(out));
    // The message names the device left out and the address it shares with one listed earlier.
    EXPECT_NE(std::string::npos,
              err.find("kelmotctl: 00:90:E8:00:00:03 has the address 127.0.61.1 of a gateway "
                       "before it; left out\n"))
        << err;
    const std::vector<std::string> requests = site.requests();
    // Counting "MAC ADDRESS:" keeps gateway 1's sharing request apart from any request naming
    // device 3.
    EXPECT_EQ(1u, requestsNaming(requests, "00:90:E8:00:00:01 127.0.61.1:")) << "sent once";
    EXPECT_EQ(1u, requestsNaming(requests, "00:90:E8:00:00:02 127.0.61.2:"));

    // rollout takes the session's devices alike.
    EXPECT_EQ(0, site.kelmotctl({"rollout", "5", package, "--session", file}, out, err)) << err;
    // rollout --session takes the session's two distinct addresses: two lines and two uploads.
    EXPECT_EQ(2u, lines(out).size()) << out;
    EXPECT_EQ(2u, requestsNaming(site.requests(), "name=\"fw-4.0.pkg\""));
}

TEST(Fleet, ARetryWithNothingToRetrySaysSoWithItsOwnStatus) {
    Site site("127.0.62.1", 2);
    ASSERT_TRUE(site.ok()) << site.errors();
    std::string out, err;
    const std::string file = site.path("site.klx");
    const std::string clean = site.path("clean.json");
    ASSERT_EQ(0, site.kelmotctl(
                     {"backup", "-o", file, site.address(1), site.address(2), "--report", clean},
                     out, err))
        << err;
    // A backup in which every gateway succeeded writes a report marked finished, with exit 0.
    const Json written = Json::parse(TempDir::read(clean));
    EXPECT_EQ(true, written["finished"]);
    EXPECT_EQ(0, written["exitStatus"]);

    // Gateways the session does not hold: one known by its MAC address, one by address.
    const std::string strangers = site.path("strangers.json");
    // Two failed entries whose gateways the session lacks, one known by MAC and one only by
    // address; the third ended with result 0 and does not count as failed.
    writeFile(strangers,
              R"({"command":"apply","finished":true,"exitStatus":15,"devices":[)"
              R"({"address":"127.0.62.9","mac":"00:90:E8:00:00:09","result":15,"sections":[]},)"
              R"({"address":"127.0.62.8","mac":null,"result":4,"sections":[]},)"
              R"({"address":"127.0.62.1","mac":"00:90:E8:00:00:01","result":0,"sections":[]}]})");
    const std::string package = site.path("fw.pkg");
    writeFile(package, "pkg");
    const std::string noneFailed =
        "kelmotctl: nothing to retry: " + clean + " lists no failed gateways\n";
    // The count in this message is of failed entries, two here, leaving out the one with result 0.
    const std::string noneHeld = "kelmotctl: nothing to retry: none of the 2 failed gateways in " +
                                 strangers + " is in " + file + "\n";
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"backup", "-o", site.path("again.klx"), "--retry-failed", clean}, noneFailed},
        {{"rollout", "5", package, "--retry-failed", clean}, noneFailed},
        {{"apply", file, "--retry-failed", clean}, noneFailed},
        {{"diff", file, "--retry-failed", clean, "--json"}, noneFailed},
        {{"apply", file, "--retry-failed", strangers}, noneHeld},
        {{"diff", file, "--retry-failed", strangers}, noneHeld},
    };
    // The log is dropped so the check after the loop sees only these runs.
    site.requests();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        // 67 is the status of a retry with nothing to do, with only its message on stderr.
        EXPECT_EQ(67, site.kelmotctl(c.args, out, err));
        EXPECT_EQ(c.said, err);
        EXPECT_EQ("", out);
    }
    EXPECT_TRUE(site.requests().empty()) << "no gateway hears of a retry with nothing to do";
    // The backup retry did not create its -o file.
    EXPECT_FALSE(std::filesystem::exists(site.path("again.klx")));

    // One failed gateway the session holds is enough: it is taken, the others are not.
    const std::string partly = site.path("partly.json");
    // An unfinished report (finished false, exitStatus null) is still read. Of its two failed
    // entries, only gateway 2 is in the session.
    writeFile(partly,
              R"({"command":"apply","finished":false,"exitStatus":null,"devices":[)"
              R"({"address":"127.0.62.9","mac":"00:90:E8:00:00:09","result":15,"sections":[]},)"
              R"({"address":"127.0.62.2","mac":"00:90:E8:00:00:02","result":4,"sections":[]}]})");
    EXPECT_EQ(0, site.kelmotctl({"apply", file, "--retry-failed", partly, "--sections", "sharing",
                                 "--dry-run"},
                                out, err))
        << err;
    const std::vector<std::string> shown = lines(out);
    ASSERT_FALSE(shown.empty()) << err;
    EXPECT_EQ("00:90:E8:00:00:02 127.0.62.2 sharing firewall.cfg", shown[0]);
    // Gateway 2's sharing line plus its one-line firewall.cfg, with nothing for the MAC the
    // session lacks.
    EXPECT_EQ(2u, shown.size()) << "the file's text follows, for one device only: " << out;
}

TEST(Fleet, AReportLeftByAKilledRunSaysTheRunIsNotFinished) {
    // Gateway 1 answers; 2 never does, so the run is still waiting on it (with a long
    // time-out) when it is killed; 3 has not been reached with one job.
    Site site("127.0.63.1", 3, {"--fault", "00:90:E8:00:00:02:silent"});
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string file = site.path("site.klx");
    const std::string report = site.path("backup.json");
    TempDir tmp;
    // One job, addresses in the order 1, 2, 3, so gateway 3 waits behind the silent gateway 2.
    ChildProcess run({"/usr/bin/env", "TMPDIR=" + tmp.path(), KELMOTCTL_PATH, "backup", "-o", file,
                      "--report", report, "--jobs", "1", "--timeout", "60", "--port",
                      site.configPort(), site.address(1), site.address(2), site.address(3)});
    // Waits until the report holds gateway 1 and gateway 2 is being asked.
    Json written;
    // The report is read while the run goes on; parsing without exceptions lets a missing or
    // incomplete file count as not ready yet.
    bool secondAsked = false;
    for (int tries = 0; tries < 100 && !secondAsked; ++tries) {
        const std::string text = TempDir::read(report);
        written = Json::parse(text, nullptr, false);
        // Gateway 1 is done when its entry has result 0 and no "state" member, since entries not
        // yet finished carry a state such as "not-reached".
        const bool firstDone = !written.is_discarded() && written["devices"].size() == 3 &&
                               written["devices"][0]["result"] == 0 &&
                               !written["devices"][0].contains("state");
        if (!firstDone) {
            std::string line;
            // Waits up to 0.1 s before reading the report again.
            run.waitForLine([](const std::string&) { return false; }, line, Seconds(0.1));
            continue;
        }
        // Once gateway 1 is done, polls the request log until gateway 2 has been asked.
        for (const std::string& request : site.requests())
            secondAsked |= request.find("127.0.63.2") != std::string::npos;
    }
    ASSERT_TRUE(secondAsked) << run.err();
    run.signal(SIGKILL);
    // ChildProcess reports a death by signal as 128 plus the signal's number.
    EXPECT_EQ(128 + SIGKILL, run.wait(Seconds(30)));

    written = Json::parse(TempDir::read(report), nullptr, false);
    // Even after the kill, the report parses as JSON.
    ASSERT_FALSE(written.is_discarded()) << "a killed run leaves a whole document";
    EXPECT_EQ(false, written["finished"]);
    ASSERT_TRUE(written.contains("exitStatus"));
    EXPECT_TRUE(written["exitStatus"].is_null()) << written.dump();
    EXPECT_EQ(false, written["saved"]);
    const Json& devices = written["devices"];
    ASSERT_EQ(3u, devices.size());
    EXPECT_EQ(0, devices[0]["result"]);
    // Gateway 2, in flight at the kill, is listed not-reached like gateway 3.
    EXPECT_EQ("not-reached", devices[1]["state"]);
    EXPECT_EQ("not-reached", devices[2]["state"]);
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is saved by a killed backup";

    // A later run takes what the killed one left undone from its unfinished report.
    std::string out, err;
    // The retry takes gateways 2 and 3, both left not-reached; gateway 2 is still silent, so the
    // run fails.
    EXPECT_NE(0, site.kelmotctl({"backup", "-o", file, "--retry-failed", report}, out, err));
    const std::vector<std::string> retried = lines(out);
    // stdout has three lines, and the first two are gateways 2 and 3.
    ASSERT_EQ(3u, retried.size()) << out << err;
    EXPECT_EQ(0u, retried[0].find("- 127.0.63.2 error ")) << out;
    EXPECT_EQ("00:90:E8:00:00:03 127.0.63.3 ok", retried[1]);
    const std::vector<std::string> requests = site.requests();
    // Gateway 1 ended well in the killed run and gets no request.
    EXPECT_EQ(0u, requestsNaming(requests, "127.0.63.1:")) << "the finished gateway is left";
    EXPECT_NE(0u, requestsNaming(requests, "127.0.63.3:"));
}

TEST(Fleet, ADryRunNamesTheFieldThatCannotBeSentAndWhy) {
    Site site("127.0.64.1", 1);
    ASSERT_TRUE(site.ok()) << site.errors();
    std::string out, err;
    const std::string file = site.path("site.klx");
    ASSERT_EQ(0, site.kelmotctl({"backup", "-o", file, site.address(1)}, out, err)) << err;
    KelmotSettings session = loaded(file);
    // editedEverywhere gives the device a POTS account 1, which is fetched and edited below.
    Device device = editedEverywhere(session, "00:90:E8:00:00:01");
    CGModemAccounts accounts = device.getModemAccounts();
    ModemAccount pots;
    ASSERT_TRUE(accounts.getAccount(1, pots));
    // A '|' in the password, which the chat.dial format cannot carry.
    pots.modemPassword = "s3cret|pw";
    accounts.setAccount(pots);
    device.setModemAccounts(accounts);
    session.storeDevice(device);
    std::string error;
    ASSERT_TRUE(SessionFile::save(session, file, error)) << error;
    site.requests();

    const std::string cause =
        "modemPassword of account 1 holds a \"|\", which chat.dial cannot carry";
    // The dry run itself fails with status 8, without contacting a gateway.
    EXPECT_EQ(8, site.kelmotctl({"apply", file, "--dry-run"}, out, err)) << err;
    const std::vector<std::string> shown = lines(out);
    ASSERT_GE(shown.size(), 4u) << out;
    // shown[0] and shown[1] are the sharing file and its text, so the modem line comes third.
    EXPECT_EQ("00:90:E8:00:00:01 127.0.64.1 modem error 8: Data was in an unexpected format (" +
                  cause + ")",
              shown[2]);
    EXPECT_EQ(std::string::npos, (out + err).find("s3cret")) << "the password is never shown";
    // The cause must come with status 8's text, not with the text of another status.
    EXPECT_EQ(std::string::npos, (out + err).find("Less data than expected"));

    EXPECT_EQ(8, site.kelmotctl({"apply", file, "--dry-run", "--json"}, out, err)) << err;
    const Json document = parsed(out);
    const Json& modem = section(document["devices"][0], "modem");
    EXPECT_EQ(8, modem["result"]);
    // The JSON carries the cause as the modem section's note.
    EXPECT_EQ(cause, modem["note"]);
    EXPECT_TRUE(site.requests().empty()) << "a dry run reached a gateway";
}

// Why a gateway's exchange failed reaches every form of the report: the line the user reads,
// the JSON document, and the report file a retry reads back.
TEST(Fleet, AFailedGatewayCarriesItsCauseIntoTheReports) {
    Site site("127.0.65.1", 1);
    ASSERT_TRUE(site.ok()) << site.errors();
    const std::string package = site.path("fw-4.0.pkg");
    writeFile(package, std::string(3000, 'p')); // more than fits in memory: a payload file
    // A TMPDIR that does not exist, so the upload cannot create its payload file.
    const std::string missing = site.path("no-such-folder");
    struct Row {
        const char* name;
        std::vector<std::string> command; ///< without its gateways
        std::vector<std::string> gateways;
        std::string temporaryFolder;
        std::string failing; ///< the address of the gateway that fails
        const char* section;
        std::string cause;
    } rows[] = {
        {"nothing listens at the address",
         {"backup", "-o", site.path("backup.klx")},
         {site.address(1), "127.0.65.9"},
         site.path(""),
         "127.0.65.9",
         "netstatus",
         "the gateway could not be reached (status 15)"},
        {"no folder for the upload's payload file",
         {"rollout", "5", package},
         {site.address(1)},
         missing,
         site.address(1),
         "package",
         "Cannot create a temporary file in " + missing + ": No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts env and TMPDIR before the binary, and the port and a one-second timeout after the
        // given words.
        const auto run = [&](std::vector<std::string> args, std::string& out, std::string& err) {
            args.insert(args.begin(),
                        {"/usr/bin/env", "TMPDIR=" + row.temporaryFolder, KELMOTCTL_PATH});
            args.insert(args.end(), {"--port", site.configPort(), "--timeout", "1"});
            return runToEnd(args, out, err, Seconds(60));
        };
        std::vector<std::string> listed = row.command;
        listed.insert(listed.end(), row.gateways.begin(), row.gateways.end());
        // The report is named after the command word, so the two rows do not share a file.
        const std::string report = site.path(std::string(row.command[0]) + "-report.json");

        std::string out, err;
        std::vector<std::string> json = listed;
        json.insert(json.end(), {"--json", "--report", report});
        // The first run asks for both JSON on stdout and a report file.
        const int status = run(json, out, err);
        EXPECT_NE(0, status) << err;
        const Json document = parsed(out);
        const Json* failed = nullptr;
        // Only the failing gateway may carry a "cause" member.
        for (const Json& device : document["devices"]) {
            if (device["address"] == row.failing)
                failed = &device;
            else
                EXPECT_FALSE(device.contains("cause")) << device.dump();
        }
        ASSERT_NE(nullptr, failed) << out;
        EXPECT_EQ(row.cause, (*failed)["cause"]) << out;
        const int result = (*failed)["result"];
        // The run's status equals the failed gateway's result, since it is the only failure.
        EXPECT_EQ(result, status);
        const Json kept = Json::parse(TempDir::read(report));
        ASSERT_EQ(document["devices"].size(), kept["devices"].size());
        // value("cause", "-") stands in for a missing cause on both sides, so each entry's cause,
        // present or absent, must match between stdout and the file.
        for (std::size_t at = 0; at < kept["devices"].size(); ++at)
            EXPECT_EQ(document["devices"][at].value("cause", "-"),
                      kept["devices"][at].value("cause", "-"));

        const std::string line = "- " + row.failing + " error " + std::to_string(result) + ": " +
                                 statusName(static_cast<unsigned>(result)) + " (" + row.section +
                                 "): " + row.cause;
        // The same words without JSON or a report give the same status, and this line appears
        // among stdout's lines.
        EXPECT_EQ(status, run(listed, out, err));
        const std::vector<std::string> shown = lines(out);
        EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), line)) << out;

        // The report with its causes is read back: the failed gateway, and only it, again.
        std::vector<std::string> retry = row.command;
        retry.insert(retry.end(), {"--retry-failed", report});
        // The retry reads the report and takes only the failed gateway, printing just its line
        // again.
        EXPECT_EQ(status, run(retry, out, err)) << err;
        EXPECT_EQ(std::vector<std::string>{line}, lines(out)) << err;
    }
}

// Each fleet command's words and the options that go with them are read with the rest of the
// command line: what does not fit is a usage error, and no file is read or written first.
TEST(Fleet, WordsAndOptionsThatDoNotGoTogetherAreUsageErrors) {
    // No site and no gateways, and none of these files exist, so a case that got as far as reading
    // a file would end with 66 instead of 64.
    TempDir scratch;
    const std::string session = scratch.path("site.klx");
    const std::string package = scratch.path("fw.pkg");
    const std::string report = scratch.path("report.json");
    const std::string backup = scratch.path("backup.klx");
    const struct {
        std::vector<std::string> args;
        std::string refusal;
    } cases[] = {
        {{"rollout"}, "rollout takes SLOT FILE, then --session SESSION or GATEWAY ..."},
        {{"rollout", "7"}, "rollout takes SLOT FILE, then --session SESSION or GATEWAY ..."},
        {{"rollout", "256", package, "127.0.0.1"}, "SLOT: '256' is not a number from 0 to 255"},
        {{"rollout", "1", package, "127.0.0"}, "'127.0.0' is not a dotted IPv4 address"},
        {{"rollout", "1", package, "127.0.0.1", "--session", session},
         "rollout takes --session SESSION or GATEWAY addresses, not both"},
        {{"rollout", "1", package, "127.0.0.1", "--only", "00:90:E8:00:00:01"},
         "--only chooses devices of --session SESSION"},
        {{"rollout", "1", package}, "rollout needs --session SESSION or a GATEWAY"},
        {{"rollout", "1", package, "--session", session, "--retry-failed", report},
         "--retry-failed takes the gateways from its report"},
        {{"backup", "127.0.0.1"}, "backup needs -o FILE or --text DIR"},
        {{"backup", "-o", backup, "127.0.0.1", "127.0.0.256"},
         "'127.0.0.256' is not a dotted IPv4 address"},
        {{"backup", "-o", backup, "127.0.0.1", "--retry-failed", report},
         "--retry-failed takes the gateways from its report"},
        {{"backup", "-o", backup, "127.0.0.1", "--search-port", "4800"},
         "the search options apply only when no gateway is listed"},
        {{"backup", "-o", backup, "--retry-failed", report, "--search-seconds", "2"},
         "the search options apply only when no gateway is listed"},
        {{"diff"}, "diff takes one SESSION file"},
        {{"apply", session, backup}, "apply takes one SESSION file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {KELMOTCTL_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        // runToEnd with its default time limit.
        EXPECT_EQ(64, runToEnd(args, out, err)) << c.refusal;
        // Exactly the refusal and the usage line on stderr.
        EXPECT_EQ(
            "kelmotctl: " + c.refusal +
                "\nusage: kelmotctl [OPTION]... COMMAND [ARG]... (kelmotctl --help lists them)\n",
            err);
        EXPECT_EQ("", out);
    }
    // Neither output was created by any refused case.
    EXPECT_FALSE(std::filesystem::exists(backup));
    EXPECT_FALSE(std::filesystem::exists(report));
}
