// The built kelmotctl against the emulator: every gateway command with its output checked
// against the emulated gateway's state, every fault kind with the exit status and message
// it gives, and what the emulator saw the tool send back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/GoldenSession.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;
using namespace kelmot::e2e;

namespace {

using Args = std::vector<std::string>;

// The POTS account's password in the golden session, as chat.dial carries it.
const std::string goldenPassword = "p&ss<word>";

// exit stays -1 unless runToEnd sets it.
struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

/// One line the emulator prints: its kind ("request", "status-from-tool") and a fragment.
struct Logged {
    std::string kind;
    std::string text;
};

// Request lines hold the request and, after "->", what the emulator answered, so one fragment can
// check both.
Logged asked(const std::string& text) {
    return {"request", text};
}

// toldBack(12) gives " 12 (" + statusName(12) + ")". The leading space keeps it from matching a
// longer number that ends in 12.
Logged toldBack(int status) {
    return {"status-from-tool",
            " " + std::to_string(status) + " (" + statusName(static_cast<unsigned>(status)) + ")"};
}

// Empty for NoError. Otherwise a line like "error 9: Data size was too large" with a line feed,
// which must be all of stderr.
std::string errorLine(int status) {
    return status == GwStatus::NoError ? ""
                                       : "error " + std::to_string(status) + ": " +
                                             statusName(static_cast<unsigned>(status)) + "\n";
}

// Two upper-case hex digits, so gateway 10 is 00:90:E8:00:00:0A. Twenty chars hold the 17 plus the
// terminator.
std::string macOf(int gateway) {
    char text[20];
    std::snprintf(text, sizeof text, "00:90:E8:00:00:%02X", gateway);
    return text;
}

// One interface as netstatus prints it.
std::string interfaceLines(const std::string& name, const std::string& address,
                           const std::string& mask, const std::string& gateway,
                           const std::string& mac) {
    // Tab after "Name:" and a blank line after each interface, which is also how the output ends.
    return "Name: \t" + name + "\n    ipAddress: " + address + "\n    Netmask:   " + mask +
           "\n    Gateway:   " + gateway + "\n    MAC Addr:  " + mac + "\n\n";
}

// ppp0 and lo as every emulated gateway reports them, after its eth0.
std::string otherInterfaces() {
    // Appended after eth0 in every netstatus expectation.
    return interfaceLines("ppp0", "0.0.0.0", "255.255.255.255", "0.0.0.0", "00:00:00:00:00:00") +
           interfaceLines("lo", "127.0.0.1", "255.0.0.0", "0.0.0.0", "00:00:00:00:00:00");
}

// Fixture that starts an emulator per test and runs the tool in a fresh work directory.
class Kelmotctl : public ::testing::Test {
protected:
    // kelmotctl writes "pkgStatus.output" and its temporary files into its working directory.
    void TearDown() override {
        // rfind(prefix, 0) is 0 only when the name starts with "temp_". Other files, such as
        // pkgStatus.output, may stay.
        for (const auto& entry : std::filesystem::directory_iterator(work.path()))
            EXPECT_NE(0u, entry.path().filename().string().rfind("temp_", 0))
                << "temporary file left behind: " << entry.path();
    }

    // Port 0 for both services comes before the test's own arguments. A failed start is fatal,
    // which callers catch with ASSERT_NO_FATAL_FAILURE.
    void start(const Args& args) {
        Args all = {"--discovery-port", "0", "--config-port", "0"};
        all.insert(all.end(), args.begin(), args.end());
        emulator = std::make_unique<Emulator>(all);
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
    }

    // Runs in the work directory with a 20-second limit.
    Outcome kelmotctl(const Args& args) {
        Args argv = {KELMOTCTL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        Outcome run;
        run.exit = runToEnd(argv, run.out, run.err, Seconds(20), work.path());
        return run;
    }

    /// Runs a gateway command against the emulated gateway `number` (from 1).
    Outcome at(int number, const Args& command, const Args& options = {}) {
        // Gateways count from 1 here and from 0 in service(). The options come before the
        // time-out, port and address, and the command last.
        const Bound gateway = emulator->service("config", static_cast<std::size_t>(number - 1));
        Args args = options;
        args.insert(args.end(), {"--timeout", timeout, "--port", std::to_string(gateway.port),
                                 gateway.address});
        args.insert(args.end(), command.begin(), command.end());
        return kelmotctl(args);
    }

    /// Reads the emulator's output until, for gateway `number`, a line of each expected
    /// kind holds its fragment, in the order given.
    void expectLogged(int number, const std::vector<Logged>& expected) {
        // Grows across all fragments, so a failure shows every line read in this call.
        std::string passed; // what was read past, for the failure message
        for (const Logged& logged : expected) {
            // Lines begin with their kind and the gateway's MAC, so one gateway's lines never
            // match another's.
            const std::string start = logged.kind + " " + macOf(number) + " ";
            std::string line;
            // Each fragment gets up to 3 seconds. The next fragment continues from the lines after
            // this match, which is why the order matters.
            const bool seen = emulator->output().waitForLine(
                [&](const std::string& l) {
                    passed += l + "\n";
                    return l.rfind(start, 0) == 0 && l.find(logged.text) != std::string::npos;
                },
                line, Seconds(3));
            // A missing line costs one wait per case, not one per fragment.
            if (!seen) {
                ADD_FAILURE() << "no line " << start << "..." << logged.text << " in:\n" << passed;
                return;
            }
        }
    }

    // The same index rule as at(): gateways count from 1.
    std::string address(int number) const {
        return emulator->service("config", static_cast<std::size_t>(number - 1)).address;
    }

    TempDir work;
    std::unique_ptr<Emulator> emulator;
    // Seconds, as the tool's --timeout takes them; the fault test lowers it.
    std::string timeout = "2";
};

// UPTIME of the gateway's system status, or -1 when sysinfo fails.
long uptimeOf(const Outcome& sysinfo) {
    // A failed run gives -1, which the polling loop reads as "stop".
    if (sysinfo.exit != 0) return -1;
    for (const std::string& line : linesOf(sysinfo.out))
        if (line.rfind("UPTIME|", 0) == 0) return std::atol(line.c_str() + 7);
    return -1;
}

} // namespace

// One gateway. Each read must print the gateway's state, stay silent on stderr and tell the
// gateway status 0.
TEST_F(Kelmotctl, ReadingCommandsPrintTheGatewaysState) {
    ASSERT_NO_FATAL_FAILURE(start({"--gateways", "1", "--base-address", "127.0.12.1"}));
    struct Case {
        Args command;
        std::string printed;
        std::string answer; ///< what the emulator logged it answered
    };
    // The fragments follow the emulator's wording for what it answered: item, kind and payload
    // size.
    const Case cases[] = {
        {{"netstatus"},
         interfaceLines("eth0", "127.0.12.1", "255.0.0.0", "127.0.0.1", macOf(1)) +
             otherInterfaces(),
         "name=\"getNetStatus\" payload=0 -> data 120 bytes (interface status)"},
        {{"get-network", "eth0"},
         "configType=STATIC ip=127.0.12.1 mask=255.0.0.0 gateway=127.0.0.1\n",
         "field=0x8200 name=\"eth0\" payload=0 -> data 16 bytes (eth0 record)"},
        // NAT|lo| is the file of a gateway that shares nothing.
        {{"get-sharing"}, "natEnabled=true sharedIF=lo\n", "-> data 8 bytes (firewall.cfg)"},
        {{"get-dialtimes"},
         "#This file was generated by Kelmot\nCONNECT_TYPE: INTERVAL\nCONNECT_ON_START: 15\n"
         "INTERVAL: 200,30\n",
         "field=0x8101 name=\"modMgr.cfg\" payload=0 -> data"},
        {{"pkg-status"},
         "pkgNum=0 active=true name=appmgr 2.4.1\npkgNum=1 active=true name=dialer 1.9.0\n"
         "pkgNum=2 active=false name=proxy 1.2.3\npkgNum=5 active=true name=meter-reader 3.0.2\n",
         "name=\"Get Status\" payload=0 -> data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        const Outcome run = at(1, c.command);
        EXPECT_EQ(0, run.exit) << run.err;
        EXPECT_EQ(c.printed, run.out);
        EXPECT_EQ("", run.err) << "traces stay silent without --trace";
        expectLogged(1, {asked(c.answer), toldBack(GwStatus::NoError)});
    }
    // pkg-status also leaves the raw answer in the work directory, including the meter entry.
    EXPECT_NE(std::string::npos,
              TempDir::read(work.path("pkgStatus.output")).find("\x05\x01meter"));
}

TEST_F(Kelmotctl, SysinfoShowsEveryStatusKeyAndRebootStartsTheUptimeAgain) {
    ASSERT_NO_FATAL_FAILURE(start({"--gateways", "1", "--base-address", "127.0.12.5"}));
    Outcome sysinfo = at(1, {"sysinfo"});
    ASSERT_EQ(0, sysinfo.exit) << sysinfo.err;
    // The leading line feed lets each key be found at the start of a line, the first line
    // included.
    const std::string text = "\n" + sysinfo.out;
    for (const char* key : {"UPTIME|", "PROCS|", "LOADS|", "R_TOTAL|", "R_FREE|", "U_VERSION|",
                            "K_VERSION|3.", "R_SHARED|", "MEM_UNIT|"})
        EXPECT_NE(std::string::npos, text.find(std::string("\n") + key)) << key << " missing";
    EXPECT_EQ('\n', text.back());

    // Long enough up that a restarted count is told apart from a count that never moved.
    long before = uptimeOf(sysinfo);
    // Up to 30 tries 200 ms apart, about 6 seconds, for an uptime of at least 2. A failed sysinfo
    // gives -1 and ends the loop early.
    for (int tries = 0; tries < 30 && before >= 0 && before < 2; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        before = uptimeOf(at(1, {"sysinfo"}));
    }
    ASSERT_GE(before, 2);

    // Reboot prints nothing on either stream when it succeeds.
    const Outcome reboot = at(1, {"reboot"});
    EXPECT_EQ(0, reboot.exit) << reboot.err;
    EXPECT_EQ("", reboot.out + reboot.err);
    expectLogged(1, {asked("function=5:Reboot field=0x0000 name=\"REBOOT\" payload=0 -> status 0 "
                           "(No error): rebooting")});
    // A restarted count must be below the one taken before.
    const long after = uptimeOf(at(1, {"sysinfo"}));
    EXPECT_GE(after, 0);
    EXPECT_LT(after, before);
}

TEST_F(Kelmotctl, WritingCommandsChangeWhatTheGatewayThenReports) {
    TempDir state;
    ASSERT_NO_FATAL_FAILURE(
        start({"--gateways", "1", "--base-address", "127.0.12.11", "--state", state.path()}));
    // Every byte value, and more than the 1024 bytes a payload keeps in memory.
    std::string package;
    // (i * 7 + i / 256) & 0xFF gives 0, 7, 14 at first. At i = 256 it gives (1792 + 1) & 0xFF = 1,
    // so each block of 256 is shifted and every value appears.
    for (int i = 0; i < 3000; ++i)
        package.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    // write returns the file's path; the file name becomes the package's name on the gateway.
    const std::string packagePath = work.write("relay-2.2.pkg", package);
    // The dial-times text the golden session gives. put-dialtimes must leave exactly this on the
    // gateway.
    const std::string dialer = goldenText(true);
    ASSERT_NE("", dialer);

    struct Step {
        Args command;
        std::string printed;
        std::string answer; ///< what the emulator logged it answered
    };
    // Steps run in order, and each reading step checks what the step before it wrote.
    const Step steps[] = {
        {{"put-network", "eth0", "static", "10.1.2.3", "255.255.255.0", "10.1.2.254"},
         "",
         "payload=16 -> status 0 (No error): eth0 set to static 10.1.2.3"},
        {{"get-network", "eth0"},
         "configType=STATIC ip=10.1.2.3 mask=255.255.255.0 gateway=10.1.2.254\n",
         "(eth0 record)"},
        {{"netstatus"},
         interfaceLines("eth0", "10.1.2.3", "255.255.255.0", "10.1.2.254", macOf(1)) +
             otherInterfaces(),
         "(interface status)"},
        {{"put-network", "eth0", "dhcp"},
         "",
         "payload=16 -> status 0 (No error): eth0 set to DHCP"},
        {{"get-network", "eth0"},
         "configType=DHCP ip=0.0.0.0 mask=0.0.0.0 gateway=0.0.0.0\n",
         "(eth0 record)"},
        // Under DHCP the gateway reports the address it leased: its own.
        {{"netstatus"},
         interfaceLines("eth0", "127.0.12.11", "255.0.0.0", "127.0.0.1", macOf(1)) +
             otherInterfaces(),
         "(interface status)"},
        {{"put-sharing", "ppp0"}, "", "payload=10 -> status 0 (No error): firewall.cfg stored"},
        {{"get-sharing"}, "natEnabled=true sharedIF=ppp0\n", "(firewall.cfg)"},
        {{"put-sharing", "none"}, "", "payload=8 -> status 0 (No error): firewall.cfg stored"},
        {{"get-sharing"}, "natEnabled=true sharedIF=lo\n", "(firewall.cfg)"},
        {{"put-dialtimes", goldenSession, goldenMac}, "", "status 0 (No error): modMgr.cfg stored"},
        {{"get-dialtimes"}, dialer, "(modMgr.cfg)"},
        {{"pkg-upload", "3", packagePath},
         "",
         "name=\"relay-2.2.pkg\" payload=3000 -> status 0 (No error): package stored in slot 3"},
        {{"pkg-status"},
         "pkgNum=0 active=true name=appmgr 2.4.1\npkgNum=1 active=true name=dialer 1.9.0\n"
         "pkgNum=2 active=false name=proxy 1.2.3\npkgNum=3 active=true name=relay-2.2.pkg (3000 "
         "bytes)\npkgNum=5 active=true name=meter-reader 3.0.2\n",
         "(package status)"},
    };
    for (const Step& step : steps) {
        // The command and its first argument, for example "put-network eth0", since several steps
        // share a command.
        SCOPED_TRACE(step.command[0] + (step.command.size() > 1 ? " " + step.command[1] : ""));
        const Outcome run = at(1, step.command);
        EXPECT_EQ(0, run.exit) << run.err;
        EXPECT_EQ(step.printed, run.out);
        EXPECT_EQ("", run.err);
        expectLogged(1, {asked(step.answer)});
    }
    // What the gateway keeps is what was sent, byte for byte.
    const std::string kept = state.path("00-90-E8-00-00-01");
    // After put-sharing none the file is NAT|lo| plus a line feed, 8 bytes, which matches
    // payload=8. The ppp0 form is 10 bytes.
    EXPECT_EQ("NAT|lo|\n", TempDir::read(kept + "/firewall.cfg"));
    EXPECT_EQ(dialer, TempDir::read(kept + "/modMgr.cfg"));
    // Compared inside EXPECT_TRUE so a failure does not print all 3000 bytes.
    EXPECT_TRUE(TempDir::read(kept + "/slot-3.pkg") == package) << "the package arrived changed";
}

TEST_F(Kelmotctl, ModemAccountsReachTheGatewayAndTheirPasswordsAreNeverShown) {
    TempDir state;
    ASSERT_NO_FATAL_FAILURE(
        start({"--gateways", "1", "--base-address", "127.0.12.21", "--state", state.path()}));
    // The accounts file must hold the password, or the checks below would pass for nothing.
    const std::string accounts = goldenText(false);
    ASSERT_NE(std::string::npos, accounts.find(goldenPassword)) << accounts;

    // --trace comes before the address, and the trace goes to stderr.
    const Outcome run = at(1, {"put-modem", goldenSession, goldenMac}, {"--trace"});
    EXPECT_EQ(0, run.exit) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("Sending chat.dial\n")) << run.err;
    // The trace names the file it sends but must not show its contents.
    EXPECT_EQ(std::string::npos, run.err.find(goldenPassword)) << "the trace shows a password";
    expectLogged(1, {asked("class=3:Modem function=2:Update field=0x0001 name=\"chat.dial\" "
                           "payload=" +
                           std::to_string(accounts.size()) +
                           " -> status 0 (No error): chat.dial stored (2 lines)")});
    // The emulator's own log must not show the password either.
    EXPECT_EQ(std::string::npos, emulator->output().out().find(goldenPassword));
    EXPECT_EQ(accounts, TempDir::read(state.path("00-90-E8-00-00-01/chat.dial")));
}

TEST_F(Kelmotctl, EachFaultEndsTheCommandWithItsStatus) {
    // Gateway i + 1 gets faults[i]. redirect:N sends the tool on N times.
    const Args faults = {"bad-crc",    "close-mid-message", "silent",     "drip",
                         "status:0",   "status:12",         "redirect:1", "redirect:2",
                         "redirect:3", "redirect-refused"};
    Args args = {"--gateways", std::to_string(faults.size()), "--base-address", "127.0.13.1"};
    for (std::size_t i = 0; i < faults.size(); ++i)
        args.insert(args.end(), {"--fault", macOf(static_cast<int>(i) + 1) + ":" + faults[i]});
    ASSERT_NO_FATAL_FAILURE(start(args));
    // Set before any command runs, so every at() below uses half a second.
    timeout = "0.5"; // the silent gateway costs one time-out per command

    const Args fetch = {"get-network", "eth0"};
    const Args put = {"put-sharing", "ppp0"};
    const Args check = {"get-sharing"};
    // What get-network eth0 prints for a given gateway: its own address and the emulator's fixed
    // mask and gateway.
    auto record = [this](int gateway) {
        return "configType=STATIC ip=" + address(gateway) + " mask=255.0.0.0 gateway=127.0.0.1\n";
    };
    const std::string shared = "natEnabled=true sharedIF=ppp0\n";
    // The emulator's line for an eth0 fetch answered with data.
    const Logged fetched =
        asked("function=0:Get-Data field=0x8200 name=\"eth0\" payload=0 -> data");
    // A redirected update reaches the next hop as a Get-Data of firewall.cfg.
    const Logged putForwarded =
        asked("function=0:Get-Data field=0x0003 name=\"firewall.cfg\" payload=0 -> data");
    // A request that was only redirected, with nothing stored.
    const Logged redirected = asked("payload=0 -> redirect to ");
    // An update that was stored, then redirected.
    const Logged putRedirected = asked("payload=10 -> firewall.cfg stored, then redirect to ");
    const Logged ok = toldBack(GwStatus::NoError);
    // A zero-byte package file for the refused upload.
    const std::string empty = work.write("empty.pkg", "");

    struct Case {
        int gateway;
        Args command;
        int exit;
        std::string printed;
        std::vector<Logged> logged;
    };
    // Redirect counts: gateway 8, two redirects, succeeds. Gateway 9, three redirects, ends with
    // status 13 told to all three hops. Gateway 10, one refused redirect, ends with 14.
    const Case cases[] = {
        {1,
         fetch,
         GwStatus::CrcMismatch,
         "",
         {asked("(eth0 record), bad CRC"), toldBack(GwStatus::CrcMismatch)}},
        // The gateway closes after its status: the tool's 2 has nowhere to go.
        {1, put, GwStatus::CrcMismatch, "", {asked("firewall.cfg stored, bad CRC")}},
        {2, fetch, GwStatus::NoConnection, "", {asked("(eth0 record), closed after ")}},
        {2, put, GwStatus::NoConnection, "", {asked("firewall.cfg stored, closed after ")}},
        {3, fetch, GwStatus::Timeout, "", {asked("payload=0 -> silence")}},
        {3, put, GwStatus::Timeout, "", {asked("payload=10 -> silence")}},
        {4,
         fetch,
         GwStatus::NoError,
         record(4),
         {asked("(eth0 record), one byte per segment"), ok}},
        {4, put, GwStatus::NoError, "", {asked("firewall.cfg stored, one byte per segment")}},
        {4, check, GwStatus::NoError, shared, {asked("(firewall.cfg), one byte per segment"), ok}},
        // A bare acknowledgement of a Get Data carries nothing to show.
        {5, fetch, GwStatus::LessData, "", {asked("payload=0 -> status 0 (No error)")}},
        {5, put, GwStatus::NoError, "", {asked("payload=10 -> status 0 (No error)")}},
        {6, fetch, GwStatus::NoRoom, "", {asked("payload=0 -> status 12"), toldBack(12)}},
        {6, put, GwStatus::NoRoom, "", {asked("payload=10 -> status 12"), toldBack(12)}},
        {7, fetch, GwStatus::NoError, record(7), {redirected, fetched, ok, ok}},
        {7, put, GwStatus::NoError, "", {putRedirected, putForwarded, ok, ok}},
        {7, check, GwStatus::NoError, shared, {redirected, putForwarded, ok, ok}},
        // An update the gateway refuses is answered there and then, not redirected.
        {7,
         {"pkg-upload", "4", empty},
         GwStatus::LessData,
         "",
         {asked("payload=0 -> status 3 (Less data than expected): empty package"), toldBack(3)}},
        {8, fetch, GwStatus::NoError, record(8), {redirected, redirected, fetched, ok, ok, ok}},
        {8, put, GwStatus::NoError, "", {putRedirected, redirected, putForwarded, ok, ok, ok}},
        {9,
         fetch,
         GwStatus::TooManyRedirects,
         "",
         {redirected, redirected, redirected, toldBack(13), toldBack(13), toldBack(13)}},
        {9,
         put,
         GwStatus::TooManyRedirects,
         "",
         {putRedirected, redirected, redirected, toldBack(13), toldBack(13), toldBack(13)}},
        {10, fetch, GwStatus::ConnectionRefused, "", {redirected, toldBack(14)}},
        {10, put, GwStatus::ConnectionRefused, "", {putRedirected, toldBack(14)}},
    };
    // Fault name and command label each case; each case checks exit, stdout, stderr and the logged
    // lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(faults[static_cast<std::size_t>(c.gateway - 1)] + " " + c.command[0]);
        const Outcome run = at(c.gateway, c.command);
        EXPECT_EQ(c.exit, run.exit);
        EXPECT_EQ(c.printed, run.out);
        // stderr must be exactly one error line, or empty on success.
        EXPECT_EQ(errorLine(c.exit), run.err);
        expectLogged(c.gateway, c.logged);
    }
}

TEST_F(Kelmotctl, SearchListsEachDa7110OnceAndItsAddressTakesCommands) {
    // Two DA7110s, then a VU4511 and an unknown type as gateways 3 and 4. --answer-twice makes
    // each gateway answer twice.
    ASSERT_NO_FATAL_FAILURE(start({"--gateways", "2", "--base-address", "127.0.14.1", "--add-type",
                                   "VU4511", "--add-type", "0x1071", "--answer-twice"}));
    // One second of listening on the emulator's discovery port.
    const Outcome search =
        kelmotctl({"search", "--address", "127.0.0.1", "--port",
                   std::to_string(emulator->service("discovery").port), "--seconds", "1"});
    ASSERT_EQ(0, search.exit) << search.err;
    const std::vector<std::string> found = linesOf(search.out);
    // DA7110s only, each listed once despite answering twice.
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 DA7110 127.0.14.1 lo",
                                        "00:90:E8:00:00:02 DA7110 127.0.14.2 lo"}),
              found);
    // Other types appear on stderr, with unknown codes shown in hex.
    EXPECT_NE(std::string::npos, search.err.find("00:90:E8:00:00:03 VU4511 127.0.14.3"));
    EXPECT_NE(std::string::npos, search.err.find("00:90:E8:00:00:04 unknown(0x1071) 127.0.14.4"));
    // The DA7110s are not repeated on stderr.
    EXPECT_EQ(std::string::npos, search.err.find("00:90:E8:00:00:01")) << search.err;
    EXPECT_EQ(std::string::npos, search.err.find("00:90:E8:00:00:02")) << search.err;

    // The address a search line gives is the one the gateway's commands go to.
    for (std::size_t i = 0; i < found.size(); ++i) {
        std::istringstream fields(found[i]);
        std::string mac, type, listed;
        // MAC, type, then the listed address.
        fields >> mac >> type >> listed;
        // The listed address must be the one at() sends commands to; a mismatch ends the test.
        ASSERT_EQ(address(static_cast<int>(i) + 1), listed);
        const Outcome run = at(static_cast<int>(i) + 1, {"get-network", "eth0"});
        EXPECT_EQ(0, run.exit) << run.err;
        EXPECT_EQ("configType=STATIC ip=" + listed + " mask=255.0.0.0 gateway=127.0.0.1\n",
                  run.out);
    }
}
