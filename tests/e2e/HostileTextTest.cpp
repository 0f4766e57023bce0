// Gateway data and client text made of terminal escapes, line breaks and bytes above 127:
// kelmotctl's text lines and the emulator's output show them escaped, never raw, and the
// JSON documents keep the values.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/Loopback.h"
#include "support/RawGatewayClient.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::e2e;
using namespace std::string_literals;
using Args = std::vector<std::string>;

namespace {

// The emulator's first gateway. It prefixes every --raw-answer argument and every line diff prints
// for it.
const std::string firstMac = "00:90:E8:00:00:01";

// Every byte as "\xNN", the form --raw-answer reads.
std::string rawArg(const std::string& item, const std::string& bytes) {
    // Builds "mac:item:" followed by each byte as \xNN. For example, bytes "A\n" become \x41\x0A,
    // so even printable bytes go through the same form.
    std::string text = firstMac + ":" + item + ":";
    for (char c : bytes) {
        char escaped[5];
        // The cast to unsigned char makes 0xFF print as \xFF rather than as a sign-extended value.
        // Five chars hold the four-character escape plus its terminator.
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
        text += escaped;
    }
    return text;
}

// Big-endian: word(0x0A000002) gives bytes 0A 00 00 02, which netstatus prints as 10.0.0.2.
std::string word(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// What a hostile gateway answers: window titles, clipboard writes, screen clearing, the 8-bit
// CSI, BEL, DEL, 0xFF, backslashes, and line breaks that would forge kelmotctl's own lines.
const std::string systemStatus = "UPTIME|5\r\nU_VERSION|\x1b]52;c;eA==\x07\rK_VERSION|forged\x9b"
                                 "2J\x7f\xff\\\n";
// Ends in CR LF, so an unescaped print would start a line of its own.
const std::string interfaceName = "e\x1b[2J\r\n\x9b\xff";
const std::string firewallFile = "NAT|e\x1b]0;t\x07\rforged\x9b\x7f\xff\\x|\n";
const std::string sharedIF = "e\x1b]0;t\x07\rforged\x9b\x7f\xff\\x";
// A line feed followed by text shaped like one of kelmotctl's diff lines: a MAC, an address and a
// word.
const std::string forgedPackage = "pkg\n" + firstMac + " 127.0.0.1 same\x1b[2J";
// The s suffix keeps the embedded zero bytes, which a plain char* concatenation would stop at.
const std::string packageStatus =
    "\x00\x01"s + forgedPackage + "|" + "\x01\x00\x1b]52;c;eA==\x07\x9b\x7f\xff|"s;

std::string interfaceStatus() {
    std::string name = interfaceName;
    // The 9-byte name grows to 16; a longer one would be cut.
    name.resize(16, '\0');
    return word(0x0A000002) + word(0xFFFFFF00) + word(0x0A000001) + word(0) + name +
           "\x00\x90\xE8\x00\x00\x01\x00\x00"s;
}

// The bytes a terminal would act on: controls (the line feed, and the tab netstatus writes
// itself, aside), DEL and above.
std::string rawBytesIn(const std::string& text) {
    // Returns the offending bytes themselves so a failure shows them. An empty result means only
    // printable ASCII, line feeds and tabs.
    std::string found;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte >= 0x7F) found += c;
    }
    return found;
}

class HostileGateway : public ::testing::Test {
protected:
    void SetUp() override {
        emulator = std::make_unique<Emulator>(
            Args{"--gateways", "1", "--base-address", "127.0.19.1", "--config-port", "0",
                 "--discovery-port", "0", "--raw-answer", rawArg("system-status", systemStatus),
                 "--raw-answer", rawArg("interface-status", interfaceStatus()), "--raw-answer",
                 rawArg("firewall", firewallFile), "--raw-answer",
                 rawArg("package-status", packageStatus)});
        // Without a running emulator nothing below can reach a gateway.
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        gateway = emulator->service("config");
    }

    // Runs in the fixture's work directory with a 30-second limit.
    int kelmotctl(Args args, std::string& out, std::string& err) {
        args.insert(args.begin(), KELMOTCTL_PATH);
        return runToEnd(args, out, err, Seconds(30), work.path());
    }

    // The options and the gateway's address come first, then the command's own words.
    int command(const Args& command, std::string& out, std::string& err) {
        Args args = {"--timeout", "5", "--port", std::to_string(gateway.port), gateway.address};
        args.insert(args.end(), command.begin(), command.end());
        return kelmotctl(args, out, err);
    }

    TempDir work;
    std::unique_ptr<Emulator> emulator;
    Bound gateway;
};

} // namespace

TEST_F(HostileGateway, GatewayCommandsPrintEveryByteATerminalWouldActOnEscaped) {
    struct Case {
        Args command;
        std::string printed;
    } cases[] = {
        // The status text keeps its lines (a lone CR ends one too); nothing else is raw.
        {{"sysinfo"},
         "UPTIME|5\nU_VERSION|\\x1B]52;c;eA==\\x07\nK_VERSION|forged\\x9B2J\\x7F\\xFF\\x5C\n"},
        {{"netstatus"},
         "Name: \te\\x1B[2J\\x0D\\x0A\\x9B\\xFF\n    ipAddress: 10.0.0.2\n"
         "    Netmask:   255.255.255.0\n    Gateway:   10.0.0.1\n"
         "    MAC Addr:  00:90:E8:00:00:01\n\n"},
        {{"get-sharing"},
         "natEnabled=true sharedIF=e\\x1B]0;t\\x07\\x0Dforged\\x9B\\x7F\\xFF\\x5Cx\n"},
        {{"pkg-status"},
         "pkgNum=0 active=true name=pkg\\x0A00:90:E8:00:00:01 127.0.0.1 same\\x1B[2J\n"
         "pkgNum=1 active=false name=\\x1B]52;c;eA==\\x07\\x9B\\x7F\\xFF\n"},
    };
    // Each command must succeed: hostile text is shown, not treated as an error. Stdout and stderr
    // are both checked for raw bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        std::string out, err;
        EXPECT_EQ(0, command(c.command, out, err)) << err;
        EXPECT_EQ(c.printed, out);
        EXPECT_EQ("", rawBytesIn(out + err));
    }
}

TEST_F(HostileGateway, DiffEscapesTheGatewaysValuesAndItsJsonKeepsThem) {
    // A session holding one DA7110 with the first MAC, whose eth0 address is the emulator
    // gateway's, so diff contacts that gateway.
    Device device;
    MacAddress mac;
    mac.fromString(firstMac);
    device.setMac(mac);
    DeviceType type;
    type.setCode(DeviceType::DA7110);
    device.setType(type);
    CGNetworkSettings network = device.getNetworkSettings();
    NetworkSetting eth0;
    eth0.networkIP.fromString(gateway.address);
    network.setInterface(eth0);
    device.setNetworkSettings(network);
    KelmotSettings session;
    session.storeDevice(device);
    const std::string file = work.path("site.klx");
    std::string error;
    // Saved into work, where diff reads it back.
    ASSERT_TRUE(SessionFile::save(session, file, error)) << error;

    const Args options = {"--port", std::to_string(gateway.port), "--timeout", "5"};
    Args diff = {"diff", file};
    diff.insert(diff.end(), options.begin(), options.end());
    std::string out, err;
    // Exit 1 because the session and the gateway differ, for example in sharedIF, which is empty
    // in the session.
    EXPECT_EQ(1, kelmotctl(diff, out, err)) << err;
    EXPECT_EQ("", rawBytesIn(out + err));
    // Every line is one of kelmotctl's: no value starts a line of its own.
    const std::string prefix = firstMac + " " + gateway.address + " ";
    for (const std::string& line : linesOf(out))
        EXPECT_EQ(0u, line.rfind(prefix, 0)) << line;
    // The session's empty sharedIF against the gateway's escaped value, which ends with its
    // closing quote and line feed.
    EXPECT_NE(std::string::npos,
              out.find("sharing sharedIF session=\"\" "
                       "gateway=\"e\\x1B]0;t\\x07\\x0Dforged\\x9B\\x7F\\xFF\\x5Cx\"\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("pkg\\x0A00:90:E8:00:00:01 127.0.0.1 same\\x1B[2J\"\n"))
        << out;

    // The same run again, asking for JSON instead of text lines.
    diff.push_back("--json");
    EXPECT_EQ(1, kelmotctl(diff, out, err)) << err;
    EXPECT_EQ(std::string::npos, out.find('\x1b')) << "JSON escapes control characters itself";
    // With exceptions off, text that is not JSON gives a discarded value instead of throwing, and
    // the next assert reports it.
    const nlohmann::json document = nlohmann::json::parse(out, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << out;
    std::vector<std::string> gatewayValues;
    // Collects every gateway value from devices[0].sections[].data.differences[].
    for (const auto& section : document["devices"][0]["sections"])
        for (const auto& difference : section["data"]["differences"])
            gatewayValues.push_back(difference["gateway"].get<std::string>());
    // Bytes that are not UTF-8 become U+FFFD; everything else is the gateway's own.
    const std::string replacement = "\xEF\xBF\xBD";
    // ESC, BEL, CR and DEL survive as they are; only the bytes that are not UTF-8 are replaced.
    EXPECT_NE(gatewayValues.end(),
              std::find(gatewayValues.begin(), gatewayValues.end(),
                        "e\x1b]0;t\x07\rforged" + replacement + "\x7f" + replacement + "\\x"));
    // The forged name is kept whole, line feed and escape included.
    EXPECT_NE(gatewayValues.end(), std::find(gatewayValues.begin(), gatewayValues.end(),
                                             "active=true name=" + forgedPackage))
        << out;
}

TEST(HostileClient, TheEmulatorShowsWhatClientsSendEscaped) {
    Emulator emulator({"--gateways", "1", "--base-address", "127.0.19.11", "--config-port", "0",
                       "--discovery-port", "0", "--datacentre", "127.0.19.2", "--datacentre-ports",
                       "0,0,0"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const Bound config = emulator.service("config");
    const Bound lines = emulator.service("line-server");
    // shown is a fragment the emulator must print for what send delivered.
    struct Case {
        const char* what;
        std::function<void()> send;
        std::string shown;
    } cases[] = {
        {"a request's name",
         [&] {
             // Sends a request whose name holds controls, a CR LF and bytes above 127, then reads
             // the answer.
             RawGatewayClient client(config.address, config.port);
             client.send(request(GwClass::System, GwFunction::GetData, 0,
                                 "getSysInfo\x1b]0;owned\x07\r\nforged\x9b\xff"));
             client.read();
         },
         "name=\"getSysInfo\\x1B]0;owned\\x07\\x0D\\x0Aforged\\x9B\\xFF\""},
        {"a line for the line server",
         [&] {
             // The line ends with a line feed; receiveSome waits up to 5000 before the case moves
             // on.
             TcpClient client(lines.address, lines.port);
             client.send("hi\x1b[2J\x9b\rX\x7f\xff\\x41\n");
             bool closed = false;
             client.receiveSome(5000, closed);
         },
         "line-server received \"hi\\x1B[2J\\x9B\\x0DX\\x7F\\xFF\\x5Cx41\""},
    };
    // Each case waits up to 5 seconds for a line holding its escaped form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        std::string line;
        EXPECT_TRUE(emulator.output().waitForLine(
            [&](const std::string& l) { return l.find(c.shown) != std::string::npos; }, line,
            Seconds(5)))
            << emulator.output().out();
    }
    // Checked once, over everything the emulator wrote for both cases.
    EXPECT_EQ("", rawBytesIn(emulator.output().out() + emulator.errors()));
}
