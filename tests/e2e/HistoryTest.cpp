// Configuration history kept as one text file per gateway: kelmotctl backup --text and
// session export/import against emulated gateways, judged by the files left on disk.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/SiteGateways.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::e2e;
using kelmot::test::TempDir;

namespace {

// Put into modem account 2 of each device; exports must hide it unless --with-secrets is given.
constexpr const char* password = "s3cret-pw";

// Emulated gateways from `base`, their state kept in files, and kelmotctl pointed at them.
class HistorySite {
public:
    HistorySite(const std::string& base, int gateways, const std::vector<std::string>& extra = {})
        : base(base) {
        // Runs in the body, after state and port exist. port starts at 0 and is passed to
        // startSite; kelmotctl and configPort later use whatever value it holds.
        emulator = startSite(base, gateways, state.path(), extra, port);
    }

    bool ok() const { return emulator && emulator->ok(); }
    std::string configPort() const { return std::to_string(port); }
    // Destroying the emulator stops every gateway, so later runs reach none of them.
    void stop() { emulator.reset(); }
    // Gateway numbers start at 1, with number 1 at base itself: address(3) is addressAfter(base,
    // 2), which the first test expects to be 127.0.127.3.
    std::string address(int number) const { return addressAfter(base, number - 1).toString(); }
    std::string path(const std::string& name) const { return scratch.path(name); }

    /// kelmotctl ARGS --port P --timeout 1; its exit status.
    int kelmotctl(std::vector<std::string> args, std::string& out, std::string& err) const {
        // The binary goes first and the port with a one-second reply timeout goes last; runToEnd
        // gives the whole run at most 60 seconds.
        args.insert(args.begin(), KELMOTCTL_PATH);
        args.insert(args.end(), {"--port", std::to_string(port), "--timeout", "1"});
        return runToEnd(args, out, err, Seconds(60));
    }

    /// kelmotctl ARGS for a command that reaches no gateway.
    static int offline(std::vector<std::string> args, std::string& out, std::string& err) {
        // No port or timeout is added, as these commands only read and write local files.
        args.insert(args.begin(), KELMOTCTL_PATH);
        return runToEnd(args, out, err, Seconds(60));
    }

    /// backup --text DIR of gateways 1..count and one address no gateway answers at.
    int backupText(const std::string& dir, int count, std::string& err) const {
        std::vector<std::string> args = {"backup", "--text", dir};
        for (int number = 1; number <= count; ++number)
            args.push_back(address(number));
        // Forty steps past base no emulated gateway answers, so the run never ends with status 0
        // even when every listed gateway answers.
        args.push_back(addressAfter(base, 40).toString()); // silent
        std::string out;
        return kelmotctl(args, out, err);
    }

private:
    std::string base;
    int port = 0;
    TempDir state;
    TempDir scratch;
    std::unique_ptr<Emulator> emulator;
};

// Every file of a folder, by name.
std::map<std::string, std::string> filesOf(const std::string& dir) {
    std::map<std::string, std::string> files;
    // Not recursive, and it throws if the folder does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = TempDir::read(entry.path().string());
    return files;
}

std::map<std::string, std::string> withSuffix(const std::map<std::string, std::string>& files,
                                              const std::string& suffix) {
    std::map<std::string, std::string> chosen;
    for (const auto& [name, text] : files)
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            chosen[name] = text;
    return chosen;
}

// The lines of `a` and `b` that differ, place by place (the texts keep their line order).
std::vector<std::string> changedLines(const std::string& a, const std::string& b) {
    const std::vector<std::string> x = linesOf(a), y = linesOf(b);
    std::vector<std::string> changed;
    // Lines are paired by position with no alignment, and a missing line counts as empty: "a\nb"
    // against "a\nc" gives {"b -> c"}, but one inserted line marks every line after it.
    for (std::size_t at = 0; at < std::max(x.size(), y.size()); ++at) {
        const std::string left = at < x.size() ? x[at] : "", right = at < y.size() ? y[at] : "";
        if (left != right) changed.push_back(left + " -> " + right);
    }
    return changed;
}

KelmotSettings loaded(const std::string& path) {
    KelmotSettings session;
    std::string error;
    // EXPECT, not ASSERT, because ASSERT cannot return from a function with a value; on failure
    // the default session is returned and the test goes on.
    EXPECT_TRUE(SessionFile::load(path, session, error)) << error;
    return session;
}

void save(const KelmotSettings& session, const std::string& path) {
    std::string error;
    // ASSERT here ends only save, not the calling test, so callers keep running after a failed
    // save.
    ASSERT_TRUE(SessionFile::save(session, path, error)) << error;
}

// The session with modem accounts for every device (one of them a telephone line with a
// password) and, on the first device, the sections a backup reads changed.
void editSession(const std::string& path, const std::string& mac) {
    KelmotSettings session = loaded(path);
    for (const MacAddress& each : session.macList()) {
        // The result of findDevice is not checked; each MAC comes from the session's own list.
        Device device;
        session.findDevice(each, device);
        CGModemAccounts accounts;
        ModemAccount gprs;
        gprs.modemAPN = "internet";
        accounts.setAccount(gprs);
        ModemAccount pots;
        pots.accountNum = 2;
        pots.accountType = false;
        pots.modemNumber = "5551234";
        pots.modemUsername = "field";
        pots.modemPassword = password;
        accounts.setAccount(pots);
        device.setModemAccounts(accounts);
        // Compared in the colon form, as "00:90:E8:00:00:01".
        if (each.toString() == mac) {
            CGFirewallSettings sharing;
            sharing.setNatEnabled(true);
            sharing.setSharedIF("eth1");
            device.setFirewallSettings(sharing);
            CGDialTimes times = device.getDialTimes();
            // The old windows are cleared so only the two below remain. 1380 and 480 minutes are
            // 23:00 and 08:00; the third test expects them back in start order, 08:00 first.
            times.clearIntervals();
            times.setOnBootDial(3);
            times.addInterval(DialInterval(1380, 120));
            times.addInterval(DialInterval(480, 60));
            device.setDialTimes(times);
        }
        session.storeDevice(device);
    }
    save(session, path);
}

} // namespace

TEST(HistoryTest, UnchangedGatewaysGiveNoChangedLineAndOneChangedFieldGivesOne) {
    HistorySite site("127.0.127.1", 5);
    ASSERT_TRUE(site.ok());
    const std::string first = site.path("first"), second = site.path("second");
    std::string err;
    // The silent address fails the run; every gateway that answered still has its files.
    EXPECT_EQ(15, site.backupText(first, 5, err)) << err;
    const auto before = filesOf(first);
    // One .conf and one .status file for each answering gateway, and none for the silent address.
    ASSERT_EQ(5u, withSuffix(before, ".conf").size()) << err;
    ASSERT_EQ(5u, withSuffix(before, ".status").size());
    EXPECT_NE(std::string::npos,
              before.at("00-90-E8-00-00-03.status").find("status.address = 127.0.127.3\n"));

    EXPECT_EQ(15, site.backupText(second, 5, err)) << err;
    // Two backups of unchanged gateways give identical .conf files. .status files are not
    // compared, as they carry a status.time line.
    EXPECT_EQ(withSuffix(before, ".conf"), withSuffix(filesOf(second), ".conf"));

    // One field changed behind the history's back: one line of one gateway's text.
    std::string out;
    // put-sharing changes gateway 4's shared interface from lo to eth1.
    ASSERT_EQ(0, site.kelmotctl({site.address(4), "put-sharing", "eth1"}, out, err)) << err;
    // Written into the first folder again, over the earlier files.
    EXPECT_EQ(15, site.backupText(first, 5, err)) << err;
    const auto after = filesOf(first);
    for (const auto& [name, text] : withSuffix(after, ".conf")) {
        const std::vector<std::string> changed = changedLines(before.at(name), text);
        if (name == "00-90-E8-00-00-04.conf")
            EXPECT_EQ(std::vector<std::string>{"sharing.sharedIF = lo -> sharing.sharedIF = eth1"},
                      changed);
        else
            EXPECT_TRUE(changed.empty()) << name;
    }

    // Gateways that cannot be reached leave every file as it was.
    site.stop();
    EXPECT_NE(0, site.backupText(first, 5, err));
    // With every gateway stopped the run fails, and all files, .status included, are as before.
    EXPECT_EQ(after, filesOf(first));
}

TEST(HistoryTest, ExportImportExportGivesTheSameBytesAndNeverLosesAPassword) {
    HistorySite site("127.0.127.21", 3);
    ASSERT_TRUE(site.ok());
    const std::string session = site.path("site.klx");
    std::string out, err;
    // backup -o writes the three gateways into one session file.
    ASSERT_EQ(0, site.kelmotctl(
                     {"backup", "-o", session, site.address(1), site.address(2), site.address(3)},
                     out, err))
        << err;
    editSession(session, "00:90:E8:00:00:01");

    const std::string masked = site.path("masked");
    // The export writes one .conf file per gateway, with each password replaced by \masked.
    ASSERT_EQ(0, site.offline({"session", "export", session, masked}, out, err)) << err;
    const auto exported = filesOf(masked);
    ASSERT_EQ(3u, exported.size());
    for (const auto& [name, text] : exported) {
        EXPECT_EQ(std::string::npos, text.find(password)) << name;
        EXPECT_NE(std::string::npos, text.find("modem.2.modemPassword = \\masked\n")) << name;
    }

    // A masked password with no session to take it from: refused, nothing written.
    const std::string fresh = site.path("fresh.klx");
    // Import fails with status 66 and fresh.klx is never created.
    EXPECT_EQ(66, site.offline({"session", "import", masked, fresh}, out, err));
    EXPECT_NE(std::string::npos, err.find("the modem password of account 2 is masked")) << err;
    EXPECT_FALSE(std::filesystem::exists(fresh));

    // Into the session it came from: the password stays, the bytes come back.
    const std::string copy = site.path("copy.klx");
    // A copy of the original session, so import can take the masked passwords from it.
    std::filesystem::copy_file(session, copy);
    ASSERT_EQ(0, site.offline({"session", "import", masked, copy}, out, err)) << err;
    EXPECT_EQ(loaded(session), loaded(copy));
    EXPECT_EQ("", err);
    // A folder with fewer gateways replaces only theirs; the others stay, said so.
    const std::string one = site.path("one");
    std::filesystem::create_directory(one);
    // Only gateway 2's file goes into this folder.
    std::filesystem::copy_file(masked + "/00-90-E8-00-00-02.conf", one + "/00-90-E8-00-00-02.conf");
    ASSERT_EQ(0, site.offline({"session", "import", one, copy}, out, err)) << err;
    // The gateways missing from the folder are listed, and they keep their settings in the
    // session.
    EXPECT_NE(std::string::npos,
              err.find("holds no history text for: 00:90:E8:00:00:01, 00:90:E8:00:00:03\n"))
        << err;
    EXPECT_EQ(loaded(session), loaded(copy));
    const std::string again = site.path("again");
    ASSERT_EQ(0, site.offline({"session", "export", copy, again}, out, err)) << err;
    // Exporting the re-imported session gives the same files as the first export.
    EXPECT_EQ(exported, filesOf(again));

    // With the secrets the history alone rebuilds the session.
    const std::string secret = site.path("secret");
    ASSERT_EQ(0, site.offline({"session", "export", session, secret, "--with-secrets"}, out, err))
        << err;
    const auto clear = filesOf(secret);
    EXPECT_NE(std::string::npos, clear.at("00-90-E8-00-00-02.conf").find(password));
    // Files that hold secrets are written readable and writable by the owner only.
    EXPECT_EQ(0600u, static_cast<unsigned>(
                         std::filesystem::status(secret + "/00-90-E8-00-00-02.conf").permissions() &
                         std::filesystem::perms::all));
    // Every password is in the files, so import needs no existing session.
    ASSERT_EQ(0, site.offline({"session", "import", secret, fresh}, out, err)) << err;
    EXPECT_EQ(loaded(session), loaded(fresh));
    const std::string third = site.path("third");
    ASSERT_EQ(0, site.offline({"session", "export", fresh, third, "--with-secrets"}, out, err))
        << err;
    // A second export with secrets gives the same files, so the round trip loses nothing.
    EXPECT_EQ(clear, filesOf(third));
}

TEST(HistoryTest, ABackupAfterApplyGivesTheSessionsExportForWhatABackupReads) {
    HistorySite site("127.0.127.41", 2);
    ASSERT_TRUE(site.ok());
    const std::string session = site.path("site.klx");
    std::string out, err;
    ASSERT_EQ(0,
              site.kelmotctl({"backup", "-o", session, site.address(1), site.address(2)}, out, err))
        << err;
    editSession(session, "00:90:E8:00:00:02");
    // apply pushes the edited session to both gateways.
    ASSERT_EQ(0, site.kelmotctl({"apply", session}, out, err)) << out << err;

    const std::string exported = site.path("exported"), backedUp = site.path("backedUp");
    ASSERT_EQ(0, site.offline({"session", "export", session, exported}, out, err)) << err;
    ASSERT_EQ(0, site.kelmotctl({"backup", "--text", backedUp, site.address(1), site.address(2)},
                                out, err))
        << err;
    const auto fromSession = filesOf(exported);
    const auto fromGateways = withSuffix(filesOf(backedUp), ".conf");
    ASSERT_EQ(2u, fromGateways.size());
    for (const auto& [name, text] : fromGateways) {
        // A gateway cannot report its modem accounts: the backup has no modem lines.
        std::string sessionText;
        for (const std::string& line : linesOf(fromSession.at(name)))
            if (line.rfind("modem.", 0) != 0) sessionText += line + "\n";
        EXPECT_EQ(sessionText, text) << name;
    }
    // Windows come back in start order although editSession added 23:00 before 08:00.
    EXPECT_NE(std::string::npos, fromGateways.at("00-90-E8-00-00-02.conf")
                                     .find("dialtimes.window = 08:00 60\n"
                                           "dialtimes.window = 23:00 120\n"));
}

TEST(HistoryTest, HostileBytesFromAGatewayAreKeptEscapedAndComeBackWhole) {
    std::string hex, bytes;
    static const char digits[] = "0123456789ABCDEF";
    // Every byte value except 0x7C, 255 in all, written as two hex digits each and given to the
    // emulator as the name of application 3.
    for (int b = 0; b < 256; ++b) {
        if (b == 0x7C) continue; // ends the name on the wire
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
        bytes += static_cast<char>(b);
    }
    HistorySite site("127.0.127.61", 1, {"--package-name", "3:" + hex});
    ASSERT_TRUE(site.ok());
    const std::string dir = site.path("history");
    std::string out, err;
    ASSERT_EQ(0, site.kelmotctl({"backup", "--text", dir, site.address(1)}, out, err)) << err;
    const std::string text = TempDir::read(dir + "/00-90-E8-00-00-01.conf");
    // Whatever bytes the gateway sends, the saved text holds only printable ASCII and newlines.
    for (char c : text)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << static_cast<int>(c);
    // Raw bytes are kept as \x escapes.
    EXPECT_NE(std::string::npos, text.find("applications.3.name = \\x00\\x01"));

    const std::string session = site.path("site.klx");
    ASSERT_EQ(0, site.offline({"session", "import", dir, session}, out, err)) << err;
    Device device;
    MacAddress mac;
    mac.fromString("00:90:E8:00:00:01");
    ASSERT_TRUE(loaded(session).findDevice(mac, device));
    const CGApplications applications = device.getApplications();
    // Import turns the escapes back into the exact bytes the gateway sent.
    EXPECT_EQ(bytes, applications.entryFor(3).name);
    const std::string again = site.path("again");
    ASSERT_EQ(0, site.offline({"session", "export", session, again}, out, err)) << err;
    // Exporting the imported session gives the backup's text again.
    EXPECT_EQ(text, TempDir::read(again + "/00-90-E8-00-00-01.conf"));
}

TEST(HistoryTest, AGatewayRepeatingAnEarlierOnesMacLeavesItsFilesAlone) {
    HistorySite site("127.0.127.81", 1);
    ASSERT_TRUE(site.ok());
    // A second emulator on the same config port whose gateway reuses the first gateway's MAC.
    Emulator twin({"--gateways", "1", "--base-address", "127.0.127.82", "--config-port",
                   site.configPort(), "--discovery-port", "0", "--first-mac", "00:90:E8:00:00:01"});
    ASSERT_TRUE(twin.ok());
    const std::string dir = site.path("history");
    std::string out, err;
    // The duplicate MAC makes the run fail, but the first gateway's files are still written.
    EXPECT_NE(0, site.kelmotctl({"backup", "--text", dir, "127.0.127.81", "127.0.127.82"}, out, err));
    const auto files = filesOf(dir);
    ASSERT_EQ(2u, files.size()) << err;
    const std::string status = files.at("00-90-E8-00-00-01.status");
    EXPECT_NE(std::string::npos, status.find("status.address = 127.0.127.81\nstatus.time = "))
        << status;
    EXPECT_NE(std::string::npos, status.find("status.result = 0\n")) << status;
    EXPECT_NE(std::string::npos,
              files.at("00-90-E8-00-00-01.conf").find("network.seek.0.networkIP = 127.0.127.81\n"));
}

TEST(HistoryTest, AnInterruptedBackupStillWritesTheGatewaysThatFinished) {
    // Gateway 1 answers; 2 never does and is still waited on when the signal comes.
    HistorySite site("127.0.127.101", 2, {"--fault", "00:90:E8:00:00:02:silent"});
    ASSERT_TRUE(site.ok());
    const std::string dir = site.path("history");
    std::filesystem::create_directory(dir);
    const std::string kept = dir + "/00-90-E8-00-00-02.conf";
    { std::ofstream(kept) << "device.mac = 00:90:E8:00:00:02\n"; }
    // Gateway 2 is listed first and the 60-second timeout keeps kelmotctl waiting on it while
    // gateway 1 finishes.
    ChildProcess run({KELMOTCTL_PATH, "backup", "--text", dir, "--timeout", "60", "--port",
                      site.configPort(), site.address(2), site.address(1)});
    std::string line;
    // Polls stderr in 0.1-second slices, at most 300 times (about 30 seconds), until gateway 1 is
    // reported; the predicate is always false, so waitForLine only waits.
    for (int tries = 0; tries < 300 && run.err().find("[1/2]") == std::string::npos; ++tries)
        run.waitForLine([](const std::string&) { return false; }, line, Seconds(0.1));
    ASSERT_NE(std::string::npos, run.err().find("[1/2] 00:90:E8:00:00:01")) << run.err();
    run.signal(SIGINT);
    // 130 is 128 plus SIGINT's number 2.
    EXPECT_EQ(130, run.wait(Seconds(30))) << run.err();
    const auto files = filesOf(dir);
    EXPECT_NE(std::string::npos,
              files.at("00-90-E8-00-00-01.conf").find("device.mac = 00:90:E8:00:00:01\n"));
    EXPECT_EQ(1u, files.count("00-90-E8-00-00-01.status"));
    EXPECT_EQ("device.mac = 00:90:E8:00:00:02\n", files.at("00-90-E8-00-00-02.conf"));
    // Gateway 1's .conf and .status files and gateway 2's untouched file.
    EXPECT_EQ(3u, files.size());
}

TEST(HistoryTest, RefusesWhatItCannotDoWithoutTouchingTheSession) {
    TempDir scratch;
    const std::string dir = scratch.path("history");
    std::filesystem::create_directory(dir);
    // Named for one MAC but holding another, which import must refuse.
    scratch.write("history/00-90-E8-00-00-01.conf", "device.mac = 00:90:E8:00:00:02\n");
    // Not a valid session file, so export of it fails.
    scratch.write("session.klx", "not a session");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"session", "import", dir, scratch.path("new.klx")},
         66,
         "00-90-E8-00-00-01.conf: holds the gateway 00:90:E8:00:00:02, not the one its name"},
        {{"session", "import", scratch.path("none"), scratch.path("new.klx")}, 66, "cannot import"},
        {{"session", "export", scratch.path("session.klx"), dir}, 66, "cannot read"},
        {{"session", "import", dir, scratch.path("new.klx"), "--with-secrets"},
         64,
         "--with-secrets goes with session export"},
        {{"session", "export", scratch.path("session.klx")}, 64, "session takes 'show FILE'"},
        {{"backup", "--text", dir, "--with-secrets", "127.0.0.1"}, 64, "--with-secrets"},
    };
    // Each case must end with its status and print its message on stderr.
    for (const Case& c : cases) {
        std::vector<std::string> args = {KELMOTCTL_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(c.status, runToEnd(args, out, err)) << err;
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
    }
    // No case created new.klx or changed session.klx.
    EXPECT_FALSE(std::filesystem::exists(scratch.path("new.klx")));
    EXPECT_EQ("not a session", TempDir::read(scratch.path("session.klx")));
}
