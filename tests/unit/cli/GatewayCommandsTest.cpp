// The built kelmotctl's gateway commands against a fake gateway on loopback: command lines,
// what each command sends and prints, exit statuses and the silenced traces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "model/ValueTypes.h"
#include "support/AddressTexts.h"
#include "support/FakeGateway.h"
#include "support/GoldenSession.h"
#include "support/SanitizerReport.h"
#include "support/ScopedSocket.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "support/WireMessages.h"

using namespace kelmot;
using namespace kelmot::test;
using kelmot::test::splitMessages;

namespace {

// Holds one finished kelmotctl run: the exit status, or -1 when the process did not end through a
// normal exit, and the full text it wrote to standard output and standard error.
struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

// Wraps text in single quotes for the shell, so spaces and other special characters pass through
// as written. Each embedded quote becomes '\'' (close the quote, add an escaped quote, reopen), so
// it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// Each test gets its own scratch directory and trace capture, so output files and session files
// never carry over from one test to the next.
class KelmotctlGateway : public ::testing::Test {
protected:
    // Runs kelmotctl in the scratch directory with the arguments as given.
    Outcome run(const std::vector<std::string>& args) {
        // The program runs inside the scratch directory, so any file it writes with a relative
        // path lands there. The program path is quoted like every argument.
        std::string command = "cd " + quoted(scratch.path()) + " && " + quoted(KELMOTCTL);
        for (const std::string& arg : args)
            command += " " + quoted(arg);
        // Both streams go to files, and > truncates them, so each run reads only its own output.
        command += " >" + quoted(scratch.path("out")) + " 2>" + quoted(scratch.path("err"));
        Outcome result;
        const int raw = std::system(command.c_str());
        // WIFEXITED is false when a signal killed the process. The -1 then sets a crash apart from
        // every real exit status from 0 to 255.
        result.exit = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = TempDir::read(scratch.path("out"));
        result.err = TempDir::read(scratch.path("err"));
        // Every run checks standard error for a sanitizer report. A memory fault then fails the
        // test even when the exit status and output look right.
        expectNoSanitizerReport("kelmotctl", result.err);
        return result;
    }
    // Runs a gateway command against the fake gateway's port.
    Outcome against(const FakeGateway& gateway, std::vector<std::string> args) {
        // The options and the host go in front of the command's own words. The vector is taken by
        // value, so this insert leaves the caller's list alone.
        args.insert(args.begin(), {"--port", std::to_string(gateway.port()), "127.0.0.1"});
        return run(args);
    }

    TempDir scratch;
    TraceCapture silence; // the fake gateway's own helpers trace nothing, but keep it quiet
};

} // namespace

// Each line below breaks the syntax in one way. Examples are a port above 65535 or with trailing
// letters, an option placed after the command, a missing or extra word, or an address with an
// octet of 256 or a fifth part. Every one must exit 64, print usage and write nothing to standard
// output.
TEST_F(KelmotctlGateway, CommandLinesThatDoNotParseExit64) {
    const std::vector<std::vector<std::string>> lines = {
        {"127.0.0.1"},
        {"127.0.0.1", "frobnicate"},
        {"--port"},
        {"--port", "70000", "127.0.0.1", "reboot"},
        {"--port", "12x", "127.0.0.1", "reboot"},
        {"--timeout", "-1", "127.0.0.1", "reboot"},
        {"--timeout", "soon", "127.0.0.1", "reboot"},
        {"--deadline", "0", "127.0.0.1", "reboot"},
        {"--deadline", "later", "127.0.0.1", "reboot"},
        {"127.0.0.1", "reboot", "--deadline"},
        {"127.0.0.1", "reboot", "--json"},
        {"127.0.0.1", "reboot", "--deadline=0"},
        {"--trace=1", "127.0.0.1", "reboot"},
        {"--deadline"},
        {"--bogus", "127.0.0.1", "reboot"},
        {"--trace"},
        {"127.0.0.1", "reboot", "now"},
        {"127.0.0.1", "get-network"},
        {"127.0.0.1", "get-network", "eth"},
        {"127.0.0.1", "put-network", "eth0", "static", "10.0.0.2", "255.255.255.0"},
        {"127.0.0.1", "put-network", "eth0", "static", "10.0.0.2", "255.255.255.0", "10.0.0.256"},
        {"127.0.0.1", "put-network", "eth0", "manual"},
        {"127.0.0.1", "put-sharing"},
        {"127.0.0.1", "put-modem", goldenSession, "zz:zz"},
        {"127.0.0.1", "put-dialtimes", goldenSession, "00:00:00:00:00:00"},
        {"127.0.0.1", "pkg-upload", "256", "file"},
        {"127.0.0.1", "pkg-upload", "-1", "file"},
        {"256.0.0.1", "reboot"},
        {"127.0.0.1.5", "reboot"},
    };
    for (const auto& line : lines) {
        // Joins the words so that a failing expectation names the line that caused it.
        std::string shown;
        for (const std::string& arg : line)
            shown += arg + " ";
        const Outcome result = run(line);
        EXPECT_EQ(result.exit, 64) << shown;
        // The leading newline requires some message line before the usage text, not usage alone.
        EXPECT_NE(result.err.find("\nusage: kelmotctl"), std::string::npos) << shown << result.err;
        EXPECT_EQ(result.out, "") << shown;
    }
}

TEST_F(KelmotctlGateway, ReadingCommandsPrintWhatTheGatewayReports) {
    // A 40-byte interface record. It holds four 4-byte address fields, the name padded with zero
    // bytes to 16, and a 6-byte MAC followed by two zero bytes. The netstatus case expects it
    // printed as one block, with the MAC in upper case.
    const Bytes statusRecord = concat({{10, 0, 0, 2, 255, 255, 255, 0, 10, 0, 0, 1, 0, 0, 0, 0},
                                       bytesOf(std::string("eth0") + std::string(12, '\0')),
                                       {0x00, 0x90, 0xE8, 0x01, 0x0A, 0xFF, 0, 0}});
    struct Case {
        std::vector<std::string> args;
        Bytes reply;
        std::string fileName;
        std::string printed;
    };
    // Each case gives the reply the fake sends, the file name the single request must carry, and
    // the exact standard output. The pkg-status reply is 18 bytes long with embedded zeros, which
    // is why its length is spelled out. It prints package 0 (mon) before package 3 (relay 2.1),
    // the reverse of the reply's order. get-dialtimes prints a generated header line above the
    // text it received.
    const Case cases[] = {
        {{"sysinfo"},
         answerMessage(1, 0, bytesOf("uptime 3 days\nload 0.2")),
         "getSysInfo",
         "uptime 3 days\nload 0.2"},
        {{"netstatus"},
         answerMessage(2, 0, statusRecord),
         "getNetStatus",
         "Name: \teth0\n    ipAddress: 10.0.0.2\n    Netmask:   255.255.255.0\n"
         "    Gateway:   10.0.0.1\n    MAC Addr:  00:90:E8:01:0A:FF\n\n"},
        {{"get-network", "eth1"},
         answerMessage(2, 0x8201, {0, 0, 0, 1, 192, 168, 1, 9, 255, 255, 0, 0, 192, 168, 1, 1}),
         "eth1",
         "configType=DHCP ip=192.168.1.9 mask=255.255.0.0 gateway=192.168.1.1\n"},
        {{"get-sharing"},
         answerMessage(8, 3, bytesOf("NAT|ppp0|\n")),
         "firewall.cfg",
         "natEnabled=true sharedIF=ppp0\n"},
        {{"get-dialtimes"},
         answerMessage(0, 0x8101,
                       bytesOf("CONNECT_TYPE: ALWAYS\nCONNECT_ON_START: 2\nINTERVAL: 805,60\n")),
         "modMgr.cfg",
         "#This file was generated by Kelmot\nCONNECT_TYPE: ALWAYS\nCONNECT_ON_START: 2\n"
         "INTERVAL: 805,60\n"},
        {{"pkg-status"},
         answerMessage(0, 0, bytesOf(std::string("\x03\x01relay 2.1|\x00\x00mon|", 18))),
         "Get Status",
         "pkgNum=0 active=false name=mon\npkgNum=3 active=true name=relay 2.1\n"},
    };
    for (const Case& c : cases) {
        // The script receives one request and sends the canned reply. The log keeps whatever the
        // fake received.
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(c.reply)});
        const Outcome result = against(gateway, c.args);
        EXPECT_EQ(result.exit, 0) << c.args[0] << result.err;
        EXPECT_EQ(result.out, c.printed) << c.args[0];
        EXPECT_EQ(result.err, "") << "traces are silenced without --trace";
        // Exactly one request per reading command; a retry or an extra exchange would fail here.
        ASSERT_EQ(gateway.log().received.size(), 1u) << c.args[0];
        EXPECT_EQ(opened(gateway.log().received[0]).header.FileName, c.fileName);
    }
}

TEST_F(KelmotctlGateway, WritingCommandsSendTheirFiles) {
    // The returned path is the file that pkg-upload must send. Its bare name is what the request
    // carries as FileName.
    const std::string package = scratch.write("relay-2.2.pkg", std::string(2000, 'r'));
    struct Case {
        std::vector<std::string> args;
        std::uint16_t field;
        std::string fileName;
        Bytes payload;
    };
    // These cases show how the arguments map to fields. In put-network the fourth payload byte is
    // 0 for static and 1 for dhcp, and dhcp zeroes all three addresses. put-sharing none sends lo
    // as the shared interface. pkg-upload 4 sends field 0x8004.
    const Case cases[] = {
        {{"reboot"}, 0, "REBOOT", {}},
        {{"put-network", "eth0", "static", "10.1.2.3", "255.255.255.0", "10.1.2.254"},
         0x8200,
         "eth0",
         {0, 0, 0, 0, 10, 1, 2, 3, 255, 255, 255, 0, 10, 1, 2, 254}},
        {{"put-network", "eth1", "dhcp"},
         0x8201,
         "eth1",
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{"put-sharing", "none"}, 3, "firewall.cfg", bytesOf("NAT|lo|\n")},
        {{"put-sharing", "eth0"}, 3, "firewall.cfg", bytesOf("NAT|eth0|\n")},
        {{"put-modem", goldenSession, goldenMac}, 1, "chat.dial", bytesOf(goldenText(false))},
        {{"put-dialtimes", goldenSession, goldenMac},
         0x8101,
         "modMgr.cfg",
         bytesOf(goldenText(true))},
        {{"pkg-upload", "4", package}, 0x8004, "relay-2.2.pkg", Bytes(2000, 'r')},
    };
    for (const Case& c : cases) {
        // Stops the loop before it compares against an empty golden payload, which would make the
        // modem case prove nothing.
        ASSERT_FALSE(c.fileName == "chat.dial" && c.payload.empty()) << "golden session unread";
        // A status message with value 0 is the success reply every writing command waits for.
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(statusMessage(0))});
        const Outcome result = against(gateway, c.args);
        EXPECT_EQ(result.exit, 0) << c.args[0] << result.err;
        // A successful write prints nothing on either stream.
        EXPECT_EQ(result.out, "") << c.args[0];
        EXPECT_EQ(result.err, "") << c.args[0];
        ASSERT_EQ(gateway.log().received.size(), 1u) << c.args[0];
        const kelmot::test::OpenedMessage request = opened(gateway.log().received[0]);
        EXPECT_EQ(request.header.Field, c.field) << c.args[0];
        EXPECT_EQ(request.header.FileName, c.fileName) << c.args[0];
        EXPECT_EQ(request.payload, c.payload) << c.args[0];
    }
}

TEST_F(KelmotctlGateway, AFailureExitsWithItsStatusAndNamesIt) {
    // One refusing loopback port is shared by every block below that must fail to connect.
    ScopedSocket refusing = ScopedSocket::refusing();
    {
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(statusMessage(12))});
        const Outcome result = against(gateway, {"reboot"});
        EXPECT_EQ(result.exit, 12);
        EXPECT_EQ(result.err,
                  "error 12: Target does not have enough room to handle a transmission of this "
                  "size\n");
        // The bytes the fake received after its script ended must form exactly one message
        // carrying status 12. The client sends that status back after reporting it.
        const Bytes back = gateway.log().afterScript;
        ASSERT_EQ(splitMessages(back).size(), 1u);
        EXPECT_EQ(kelmot::test::decoded(splitMessages(back)[0]).Status, 12);
    }
    {
        // Exit statuses hold 8 bits: 256 must not read as success.
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(statusMessage(256))});
        const Outcome result = against(gateway, {"reboot"});
        // 256 would wrap to 0 in an 8-bit exit status, so it is clamped to 255. The message still
        // names the real number.
        EXPECT_EQ(result.exit, 255);
        EXPECT_EQ(result.err, "error 256: Undefined\n");
    }
    {
        const Outcome result =
            run({"--port", std::to_string(refusing.port()), "127.0.0.1", "get-sharing"});
        // A connection to the refusing port gives status 15, and nothing is printed on standard
        // output.
        EXPECT_EQ(result.exit, 15);
        EXPECT_EQ(result.err, "error 15: Could not establish a connection\n");
        EXPECT_EQ(result.out, "");
    }
    // The session file is the user's, not the gateway's: its problems have their own exit
    // status, and no exchange starts.
    {
        const Outcome result = run({"--port", std::to_string(refusing.port()), "127.0.0.1",
                                    "put-modem", goldenSession, "00:90:E8:00:00:77"});
        // The golden session holds no device with this MAC, so the command stops at 66 before it
        // connects.
        EXPECT_EQ(result.exit, 66);
        EXPECT_EQ(result.err, "kelmotctl: no device 00:90:E8:00:00:77 in " + goldenSession + "\n");
    }
    {
        const Outcome result = run({"--port", std::to_string(refusing.port()), "127.0.0.1",
                                    "put-dialtimes", scratch.path("none.klx"), goldenMac});
        EXPECT_EQ(result.exit, 66);
        // Only the message's presence is checked, so other text around it does not matter.
        EXPECT_NE(result.err.find("kelmotctl: cannot read session file " +
                                  scratch.path("none.klx") +
                                  ": cannot be opened: No such file or directory\n"),
                  std::string::npos)
            << result.err;
    }
}

// The command line reads addresses and MACs as the session and report readers do; what
// is refused is a usage error before any exchange. The gateway's own address is a refusing
// loopback port, so an accepted address reaches nothing but the connection attempt there.
TEST_F(KelmotctlGateway, AddressesAndMacsReadAsTheOneReaderReadsThem) {
    ScopedSocket refusing = ScopedSocket::refusing();
    const std::string port = std::to_string(refusing.port());
    // addressTexts supplies each test text, whether the shared reader accepts it, and a label used
    // in the trace.
    for (const AddressText& c : addressTexts()) {
        if (c.text.find('\0') != std::string::npos) continue; // no argument holds one
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.what);
        const Outcome result = run({"--port", port, "127.0.0.1", "put-network", "eth0", "static",
                                    c.text, "255.255.255.0", "10.0.0.1"});
        // An accepted address passes parsing and reaches the connection attempt, which the
        // refusing port turns into 15. A refused one must exit 64 with the reader's own refusal
        // wording, so the command line and the reader word it the same way.
        if (c.reads) {
            EXPECT_EQ(15, result.exit) << result.err;
        } else {
            EXPECT_EQ(64, result.exit);
            EXPECT_NE(std::string::npos, result.err.find(Ipv4Address::refusal(c.text)))
                << result.err;
        }
    }
    // A settings document with no devices, so every MAC the command line accepts then fails the
    // device lookup.
    const std::string empty = scratch.write("empty.klx", "<kelmotSettings/>\n");
    for (const AddressText& c : macTexts()) {
        SCOPED_TRACE(::testing::PrintToString(c.text) + " " + c.what);
        const Outcome result = run({"--port", port, "127.0.0.1", "put-modem", empty, c.text});
        // A command line names a gateway: neither the empty text nor all zero does.
        const bool names = c.reads && std::string(c.reads) != "00:00:00:00:00:00";
        if (names) {
            EXPECT_EQ(66, result.exit) << result.err; // read, and not in the session
            // The lookup message uses the MAC as the reader normalised it (c.reads), not as it was
            // typed.
            EXPECT_NE(std::string::npos, result.err.find("no device " + std::string(c.reads)))
                << result.err;
        } else {
            EXPECT_EQ(64, result.exit);
            EXPECT_NE(std::string::npos, result.err.find(MacAddress::refusal(c.text)))
                << result.err;
        }
    }
}

TEST_F(KelmotctlGateway, TimeoutAndTraceOptionsReachTheEngine) {
    {
        // Without the lowered time-out the client would still be waiting when the fake
        // gateway hangs up, and would report the lost connection instead.
        FakeGateway gateway(
            {GatewayStep::receive(), GatewayStep::pause(1500), GatewayStep::hangUp()});
        // The time-out is given in seconds (0.2), against a 1500 ms silence from the fake, so the
        // wait ends first with status 4.
        const Outcome result = run(
            {"--timeout", "0.2", "--port", std::to_string(gateway.port()), "127.0.0.1", "sysinfo"});
        EXPECT_EQ(result.exit, 4) << result.err;
        EXPECT_EQ(result.err, "error 4: Timout expired\n");
    }
    {
        FakeGateway gateway(
            {GatewayStep::receive(), GatewayStep::send(answerMessage(1, 0, bytesOf("ok\n")))});
        // With --trace the engine's traces go to standard error, while standard output still holds
        // only the answer.
        const Outcome result =
            run({"--trace", "--port", std::to_string(gateway.port()), "127.0.0.1", "sysinfo"});
        EXPECT_EQ(result.exit, 0);
        EXPECT_EQ(result.out, "ok\n");
        EXPECT_NE(result.err.find("gwSend:\"info\"\n"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("GwCfgCG::handleSystemStatus()\n"), std::string::npos);
    }
}
