// Every request of the configuration client against the emulator, sent by a raw client
// built on the core's message encoding: data answers, updates with their state, refusals.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/CGModemAccounts.h"
#include "model/ValueTypes.h"
#include "platform/Trace.h"
#include "support/Emulator.h"
#include "support/RawGatewayClient.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

// Both service ports are passed as 0, and the tests never assume a port: they read each bound
// address and port back through emulator.service. Extra arguments go after these four, so each
// test adds only what it varies, such as the gateway count or the base address.
std::vector<std::string> configArgs(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--discovery-port", "0", "--config-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// One exchange as the tool runs it: the request, the answer, and the tool's status after a
// data answer.
Reply exchange(const Bound& gateway, const GatewayMessage& message,
               const std::string& payload = "") {
    // Each exchange opens its own connection. The connection check is EXPECT rather than ASSERT
    // because gtest's fatal assertions only compile in functions returning void. A failed connect
    // therefore still goes on to send and read, and the caller sees an incomplete reply.
    RawGatewayClient client(gateway.address, gateway.port);
    EXPECT_TRUE(client.connected());
    client.send(message, payload);
    Reply reply = client.read();
    // Only a complete answer from the Direct source gets the tool's status 0 back. A Status-source
    // reply, such as an update's acknowledgement or a refusal, gets nothing. The first test waits
    // for the emulator's "status-from-tool" line to prove that this status arrived.
    if (reply.complete && reply.message.Source == GwSource::Direct)
        client.sendStatus(reply.message, 0);
    return reply;
}

// Cuts a fixed-width, NUL-padded field and keeps what comes before its first NUL, so "eth0" padded
// to 16 bytes gives "eth0". A field with no NUL is kept whole, because find then returns npos.
std::string fieldOf(const std::string& record, std::size_t at, std::size_t length) {
    std::string text = record.substr(at, length);
    return text.substr(0, text.find('\0'));
}

std::string addressAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return Ipv4Address::fromHostOrder(value).toString();
}

// Package status records: number, flag, text up to "|".
std::vector<std::string> packageRecords(const std::string& payload) {
    // Each record is a number byte, a flag byte and text ended by '|', so bytes 5, 1,
    // "meter-reader 3.0.2|" become "5,1,meter-reader 3.0.2". The search for '|' starts after the
    // two leading bytes, so a number or flag byte equal to '|' is not taken as the end. Trailing
    // bytes with no '|' are dropped, and fewer than two bytes left end the loop.
    std::vector<std::string> out;
    for (std::size_t at = 0; at + 2 <= payload.size();) {
        auto bar = payload.find('|', at + 2);
        if (bar == std::string::npos) break;
        out.push_back(std::to_string(static_cast<int>(payload[at])) + "," +
                      std::to_string(static_cast<int>(payload[at + 1])) + "," +
                      payload.substr(at + 2, bar - at - 2));
        at = bar + 1;
    }
    return out;
}

// Parses dialer text through the model class, as the tool would. The trace is silenced for the
// parse, and the intervals are cleared first so the count checked afterwards starts from an empty
// list.
CGDialTimes readDialer(const std::string& text) {
    ScopedTraceSink quiet(silentTraceSink());
    CGDialTimes times;
    times.clearIntervals();
    std::istringstream in(text);
    times.readDialerFile(in);
    return times;
}

} // namespace

TEST(ConfigService, GetRequestsAreAnsweredWithDataOfTheSameClassAndField) {
    Emulator emulator(configArgs({"--gateways", "2", "--base-address", "127.0.8.1"}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    Bound second = emulator.service("config", 1);
    ASSERT_EQ("127.0.8.2", second.address);
    ASSERT_EQ("00:90:E8:00:00:02", second.mac);

    // One GetData request: the class and field it names, the file name it sends, and the check run
    // on the payload of its answer.
    struct Case {
        std::uint16_t cls, field;
        std::string name;
        std::function<void(const std::string&)> check;
    };
    const Case cases[] = {
        {GwClass::System, 0, "getSysInfo",
         [](const std::string& text) {
             // Each key must start a line, and prefixing the text with "\n" lets the first line
             // match too. K_VERSION must also carry the kernel version 3.10.108.
             for (const char* key : {"UPTIME|", "PROCS|", "LOADS|", "R_TOTAL|", "R_FREE|",
                                     "U_VERSION|", "K_VERSION|3.10.108", "R_SHARED|", "R_BUFFER|",
                                     "S_TOTAL|", "S_FREE|", "HI_TOTAL|", "HI_FREE|", "MEM_UNIT|"})
                 EXPECT_NE(std::string::npos, ("\n" + text).find(std::string("\n") + key)) << key;
             std::istringstream in(text);
             for (std::string line; std::getline(in, line);) {
                 // Every line must parse as key|value, with a key of at most 20 and a value of at
                 // most 50 characters; each buffer holds one more for the NUL. The next check
                 // measures the value from the line itself, so a trailing carriage return counts
                 // toward the 50.
                 char key[21] = {}, value[51] = {};
                 EXPECT_EQ(2, std::sscanf(line.c_str(), "%20[^|]|%50[^\r\n]", key, value)) << line;
                 EXPECT_LT(line.size() - std::string(key).size() - 1, 51u) << line;
             }
         }},
        {GwClass::Network, 0, "getNetStatus",
         [](const std::string& records) {
             // Three 40-byte interface records, eth0, ppp0 and lo, sit at offsets 0, 40 and 80.
             // Within a record the address is at 0, the mask at 4, the name at 16 for 16 bytes and
             // the MAC at 32. So ppp0's name is at 56 and lo's address at 80.
             ASSERT_EQ(120u, records.size());
             EXPECT_EQ("eth0", fieldOf(records, 16, 16));
             EXPECT_EQ("127.0.8.2", addressAt(records, 0));
             EXPECT_EQ("255.0.0.0", addressAt(records, 4));
             EXPECT_EQ(std::string("\x00\x90\xE8\x00\x00\x02", 6), records.substr(32, 6));
             EXPECT_EQ("ppp0", fieldOf(records, 56, 16));
             EXPECT_EQ("lo", fieldOf(records, 96, 16));
             EXPECT_EQ("127.0.0.1", addressAt(records, 80));
         }},
        {GwClass::Network, 0x8200, "eth0",
         [](const std::string& record) {
             // The eth0 record is 16 bytes: a four-byte addressing mode, all zero for static
             // addressing, then the address at offset 4.
             ASSERT_EQ(16u, record.size());
             EXPECT_EQ(std::string(4, '\0'), record.substr(0, 4)) << "static addressing";
             EXPECT_EQ("127.0.8.2", addressAt(record, 4));
         }},
        {GwClass::FireWall, 3, "firewall.cfg",
         [](const std::string& text) { EXPECT_EQ("NAT|lo|\n", text); }},
        {GwClass::Package, 0x8101, "modMgr.cfg",
         [](const std::string& text) {
             // The emulator's starting dialer file has dial type true, an on-boot dial of 15 and a
             // single interval starting at 120.
             CGDialTimes times = readDialer(text);
             EXPECT_TRUE(times.getDialType());
             EXPECT_EQ(15, times.getOnBootDial());
             ASSERT_EQ(1u, times.intervalCount());
             EXPECT_EQ(120, times.getIntervals()[0].startAt(0));
         }},
        {GwClass::Package, 0, "Get Status",
         [](const std::string& payload) {
             // Slots 0, 1, 2 and 5 are filled; the proxy in slot 2 carries flag 0 and the others
             // carry 1.
             EXPECT_EQ((std::vector<std::string>{"0,1,appmgr 2.4.1", "1,1,dialer 1.9.0",
                                                 "2,0,proxy 1.2.3", "5,1,meter-reader 3.0.2"}),
                       packageRecords(payload));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses a fresh connection. The answer must be PutData from the Direct source and
        // must echo the request's class and field.
        Reply reply = exchange(second, request(c.cls, GwFunction::GetData, c.field, c.name));
        ASSERT_TRUE(reply.complete);
        EXPECT_TRUE(reply.crcOk);
        EXPECT_EQ(GwSource::Direct, reply.message.Source);
        EXPECT_EQ(GwFunction::PutData, reply.message.Function);
        EXPECT_EQ(c.cls, reply.message.Class);
        EXPECT_EQ(c.field, reply.message.Field);
        c.check(reply.payload);
        std::string line;
        // Shows that the status sent by exchange reached the emulator, tagged with the second
        // gateway's MAC.
        EXPECT_TRUE(emulator.output().waitForPrefix("status-from-tool 00:90:E8:00:00:02", line));
    }
}

// The texts sent are written by the same model classes the tool uses, so the emulator is fed what
// the tool would send. The state directory is shared with a second emulator started afterwards.
TEST(ConfigService, UpdatesChangeTheStateAndSurviveARestart) {
    TempDir state;
    std::vector<std::string> args =
        configArgs({"--gateways", "1", "--base-address", "127.0.8.11", "--state", state.path()});
    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF("ppp0");
    std::ostringstream firewallText;
    sharing.writeFirewallFile(firewallText);
    CGDialTimes always;
    always.setDialType(false);
    always.clearIntervals();
    // The interval starts at 8 * 60 = 480, which the restarted emulator must report through
    // startAt(0).
    always.addInterval(DialInterval(8 * 60, 90));
    std::ostringstream dialerText;
    always.writeDialerFile(dialerText);
    CGModemAccounts accounts;
    ModemAccount gprs;
    gprs.accountNum = 0;
    gprs.modemAPN = "internet";
    accounts.setAccount(gprs);
    std::ostringstream chatText;
    accounts.writeDialFile(chatText);
    // 3000 bytes go to field 0x8005, slot 5, under a name with a Windows directory. The status
    // afterwards lists only "meter.ap (3000 bytes)", and the bytes land in slot-5.pkg.
    std::string package(3000, 'p');

    {
        Emulator emulator(args);
        ASSERT_TRUE(emulator.ok()) << emulator.errors();
        Bound gateway = emulator.service("config");
        // Addressing mode 1 followed by 12 zero bytes fills the 16-byte eth0 record. The restarted
        // emulator must return the same first four bytes.
        std::string dhcp("\0\0\0\1", 4);
        dhcp += std::string(12, '\0');
        struct Update {
            GatewayMessage message;
            std::string payload;
        };
        const Update updates[] = {
            {request(GwClass::Network, GwFunction::Update, 0x8200, "eth0"), dhcp},
            {request(GwClass::FireWall, GwFunction::Update, 3, "firewall.cfg"), firewallText.str()},
            {request(GwClass::Package, GwFunction::Update, 0x8101, "modMgr.cfg"), dialerText.str()},
            {request(GwClass::Modem, GwFunction::Update, 1, "chat.dial"), chatText.str()},
            {request(GwClass::Package, GwFunction::Update, 0x8005, "C:\\firmware\\meter.ap"),
             package},
        };
        for (const Update& update : updates) {
            SCOPED_TRACE(update.message.FileName);
            // A raw client is used rather than exchange, because an update is answered by a status
            // alone: status 0, named "No error". After that the emulator must close the connection
            // within 2000 ms.
            RawGatewayClient client(gateway.address, gateway.port);
            client.send(update.message, update.payload);
            Reply reply = client.read();
            ASSERT_TRUE(reply.complete);
            EXPECT_TRUE(reply.crcOk);
            EXPECT_EQ(GwSource::Status, reply.message.Source);
            EXPECT_EQ(0, reply.message.Status);
            EXPECT_EQ("No error", reply.message.FileName);
            EXPECT_TRUE(client.closedWithin(2000)) << "nothing follows status 0 on the hop";
        }
        std::string line;
        // Each request is reported on the output with the gateway's MAC and address. The modem
        // account's APN must never be printed.
        ASSERT_TRUE(emulator.output().waitForPrefix("request 00:90:E8:00:00:01 127.0.8.11:", line));
        EXPECT_EQ(std::string::npos, emulator.output().out().find("internet"))
            << "modem accounts never reach the output";
    }

    // A new emulator starts over the same state directory, so every value read below must come
    // from the saved state.
    Emulator restarted(args);
    ASSERT_TRUE(restarted.ok()) << restarted.errors();
    Bound gateway = restarted.service("config");
    Reply eth0 = exchange(gateway, request(GwClass::Network, GwFunction::GetData, 0x8200, "eth0"));
    EXPECT_EQ(std::string("\0\0\0\1", 4), eth0.payload.substr(0, 4));
    Reply status =
        exchange(gateway, request(GwClass::Network, GwFunction::GetData, 0, "getNetStatus"));
    EXPECT_EQ("127.0.8.11", addressAt(status.payload, 0))
        << "DHCP leases the gateway's own address";
    // The shared interface written earlier, ppp0, replaces the starting lo.
    EXPECT_EQ("NAT|ppp0|\n",
              exchange(gateway, request(GwClass::FireWall, GwFunction::GetData, 3, "firewall.cfg"))
                  .payload);
    CGDialTimes times = readDialer(
        exchange(gateway, request(GwClass::Package, GwFunction::GetData, 0x8101, "modMgr.cfg"))
            .payload);
    EXPECT_FALSE(times.getDialType());
    ASSERT_EQ(1u, times.intervalCount());
    EXPECT_EQ(480, times.getIntervals()[0].startAt(0));
    // The chat.dial text comes back byte for byte. Before any update, the same request is refused
    // as NotAvailable.
    EXPECT_EQ(
        chatText.str(),
        exchange(gateway, request(GwClass::Modem, GwFunction::GetData, 1, "chat.dial")).payload);
    std::vector<std::string> packages = packageRecords(
        exchange(gateway, request(GwClass::Package, GwFunction::GetData, 0, "Get Status")).payload);
    // The update filled slot 5 in place, so there are still four records.
    ASSERT_EQ(4u, packages.size());
    EXPECT_EQ("5,1,meter.ap (3000 bytes)", packages[3]);
    EXPECT_EQ(package, TempDir::read(state.path("00-90-E8-00-00-01/slot-5.pkg")));
}

// The 1100 ms sleep lets the first reading reach at least 1. Right after the reboot it must read
// 0, so the second query has to arrive within the first second of the new uptime.
TEST(ConfigService, RebootIsAcceptedAndStartsTheUptimeAgain) {
    Emulator emulator(configArgs({"--gateways", "1", "--base-address", "127.0.8.21"}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    Bound gateway = emulator.service("config");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    auto uptime = [&] {
        std::string text =
            exchange(gateway, request(GwClass::System, GwFunction::GetData, 0, "getSysInfo"))
                .payload;
        // "UPTIME|" is seven characters; atol reads the digits that follow and stops at the line
        // end.
        return std::atol(text.substr(text.find("UPTIME|") + 7).c_str());
    };
    EXPECT_GE(uptime(), 1);
    Reply reboot = exchange(gateway, request(GwClass::System, GwFunction::Reboot, 0, "REBOOT"));
    EXPECT_EQ(GwSource::Status, reboot.message.Source);
    EXPECT_EQ(0, reboot.message.Status);
    EXPECT_EQ(0, uptime());
}

TEST(ConfigService, BadRequestsAreRefusedWithTheirStatus) {
    Emulator emulator(configArgs({"--gateways", "1", "--base-address", "127.0.8.31"}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    Bound gateway = emulator.service("config");
    // A well-formed request, whose CRC the first case spoils through encodeRequest's third
    // argument.
    GatewayMessage crc = request(GwClass::System, GwFunction::GetData, 0, "getSysInfo");
    struct Case {
        std::string what;
        std::string bytes;
        int status;
    };
    // Eight bytes where the eth0 record needs 16, which must draw LessData. The next record
    // carries addressing mode 5, which must draw DataOutOfRange.
    std::string shortRecord(8, '\0');
    std::string badMode("\0\0\0\5", 4);
    badMode += std::string(12, '\0');
    std::string huge =
        encodeRequest(request(GwClass::Package, GwFunction::Update, 0x8005, "big.ap"), "");
    // Only the header is sent. NoRoom comes back without any payload, so the announced size alone
    // decides the refusal.
    huge[8] = 0x06; // announces about 100 MiB
    // The cases cover header values out of range, functions and classes not implemented, fields
    // and slots not present (slot 10 is field 0x800A), short or empty payloads, a bad value and an
    // oversized announcement. Each names the status it must draw.
    const Case cases[] = {
        {"spoilt CRC", encodeRequest(crc, "", true), GwStatus::CrcMismatch},
        {"class 9", encodeRequest(request(9, GwFunction::GetData, 0, "x"), ""),
         GwStatus::HeaderOutOfRange},
        {"function 6", encodeRequest(request(1, 6, 0, "x"), ""), GwStatus::HeaderOutOfRange},
        {"a status as request",
         encodeRequest(
             [] {
                 // A default message with only its source set to Status, which a request must not
                 // carry.
                 GatewayMessage m;
                 m.Source = GwSource::Status;
                 return m;
             }(),
             ""),
         GwStatus::HeaderOutOfRange},
        {"Disable", encodeRequest(request(GwClass::System, GwFunction::Disable, 0, "x"), ""),
         GwStatus::NotImplemented},
        {"class Web", encodeRequest(request(GwClass::Web, GwFunction::GetData, 0, "x"), ""),
         GwStatus::NotImplemented},
        {"eth1", encodeRequest(request(GwClass::Network, GwFunction::GetData, 0x8201, "eth1"), ""),
         GwStatus::NotAvailable},
        {"firewall field 4",
         encodeRequest(request(GwClass::FireWall, GwFunction::GetData, 4, "f"), ""),
         GwStatus::NotAvailable},
        {"slot 10",
         encodeRequest(request(GwClass::Package, GwFunction::Update, 0x800A, "a.ap"), "x"),
         GwStatus::NotAvailable},
        {"no chat.dial yet",
         encodeRequest(request(GwClass::Modem, GwFunction::GetData, 1, "chat.dial"), ""),
         GwStatus::NotAvailable},
        {"short eth0 record",
         encodeRequest(request(GwClass::Network, GwFunction::Update, 0x8200, "eth0"), shortRecord),
         GwStatus::LessData},
        {"empty firewall.cfg",
         encodeRequest(request(GwClass::FireWall, GwFunction::Update, 3, "firewall.cfg"), ""),
         GwStatus::LessData},
        {"addressing mode 5",
         encodeRequest(request(GwClass::Network, GwFunction::Update, 0x8200, "eth0"), badMode),
         GwStatus::DataOutOfRange},
        {"100 MiB announced", huge, GwStatus::NoRoom},
    };
    // Raw bytes are sent so that malformed headers reach the service. Every refusal must still be
    // a complete status message with a valid CRC, whose file name is the status's name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawGatewayClient client(gateway.address, gateway.port);
        client.sendBytes(c.bytes);
        Reply reply = client.read();
        ASSERT_TRUE(reply.complete);
        EXPECT_TRUE(reply.crcOk);
        EXPECT_EQ(GwSource::Status, reply.message.Source);
        EXPECT_EQ(c.status, reply.message.Status);
        EXPECT_EQ(statusName(c.status), reply.message.FileName);
    }
    // firewall.cfg still holds its starting text, so the refused empty update left it alone.
    Reply still =
        exchange(gateway, request(GwClass::FireWall, GwFunction::GetData, 3, "firewall.cfg"));
    EXPECT_EQ("NAT|lo|\n", still.payload) << "refused updates change nothing";
}

TEST(ConfigService, GarbageAndHalfRequestsNeverStopTheService) {
    Emulator emulator(configArgs({"--gateways", "1", "--base-address", "127.0.8.41"}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    Bound gateway = emulator.service("config");
    std::string full =
        encodeRequest(request(GwClass::System, GwFunction::GetData, 0, "getSysInfo"), "");
    // Every byte from offset 32 on is set to 'A', so no NUL remains past that point.
    std::string noZero = full;
    for (std::size_t i = 32; i < noZero.size(); ++i)
        noZero[i] = 'A';
    // The inputs are three bytes, the first 20 bytes of a real request, 12 bytes of 0xFF, 40 zero
    // bytes and the NUL-less request.
    const std::string inputs[] = {
        std::string(3, '\xFF'),
        full.substr(0, 20),
        std::string(12, '\xFF'),
        std::string(40, '\0'),
        noZero,
    };
    // Each input goes on its own connection and is read for at most 300 ms, with the result
    // ignored. Only the full request sent after them is judged.
    for (const std::string& bytes : inputs) {
        RawGatewayClient client(gateway.address, gateway.port);
        client.sendBytes(bytes);
        client.read(300);
    }
    Reply reply = exchange(gateway, request(GwClass::System, GwFunction::GetData, 0, "getSysInfo"));
    EXPECT_TRUE(reply.complete);
    EXPECT_TRUE(reply.crcOk);
}
