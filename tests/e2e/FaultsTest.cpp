// Each fault a gateway can be given, seen from the tool's side of the connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Emulator.h"
#include "support/RawGatewayClient.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

// A request answered with data: the bad-CRC and redirect tests find "UPTIME|" in what comes back,
// so a spoiled checksum and a full chain are both judged on a real data answer.
const GatewayMessage sysInfo = request(GwClass::System, GwFunction::GetData, 0, "getSysInfo");
// An update answered with a status rather than data; sent beside sysInfo, it exercises each fault
// on both kinds of answer.
const GatewayMessage firewallUpdate =
    request(GwClass::FireWall, GwFunction::Update, 3, "firewall.cfg");

class Faults : public ::testing::Test {
protected:
    // One gateway per fault, in this order, behind one emulator.
    static void SetUpTestSuite() {
        // Gateway n gets MAC 00:90:E8:00:00:0n, so bad-crc sits on gateway 1 and redirect-refused
        // on gateway 8; gateway() and every MAC prefix the tests wait for depend on this order.
        // The actual ports are read back through service().
        emulator = new Emulator({"--gateways",       "8",
                                 "--base-address",   "127.0.9.1",
                                 "--discovery-port", "0",
                                 "--config-port",    "0",
                                 "--fault",          "00:90:E8:00:00:01:bad-crc",
                                 "--fault",          "00:90:E8:00:00:02:close-mid-message",
                                 "--fault",          "00:90:E8:00:00:03:silent",
                                 "--fault",          "00:90:E8:00:00:04:drip",
                                 "--fault",          "00:90:E8:00:00:05:status:9",
                                 "--fault",          "00:90:E8:00:00:06:redirect:2",
                                 "--fault",          "00:90:E8:00:00:07:redirect:3",
                                 "--fault",          "00:90:E8:00:00:08:redirect-refused"});
    }
    static void TearDownTestSuite() {
        delete emulator;
        emulator = nullptr;
    }
    // Each test fails at once, with the emulator's error text, if it did not start.
    void SetUp() override { ASSERT_TRUE(emulator->ok()) << emulator->errors(); }

    // Numbered from 1 like the MACs: gateway(1) is the config service at index 0.
    static Bound gateway(int number) {
        return emulator->service("config", static_cast<std::size_t>(number - 1));
    }

    // Follows a chain of redirects as the tool does, keeping every hop open; returns the
    // number of Indirect answers and the final reply.
    static Reply follow(const Bound& first, int& redirects,
                        std::vector<std::unique_ptr<RawGatewayClient>>& hops) {
        // Every hop's client stays in hops, so its connection is still open when the caller sends
        // the closing statuses.
        hops.push_back(std::make_unique<RawGatewayClient>(first.address, first.port));
        hops.back()->send(sysInfo);
        redirects = 0;
        while (true) {
            Reply reply = hops.back()->read();
            // redirects is checked before it is raised, so up to six Indirect answers are followed
            // and the seventh reply is returned as it is; a looping chain cannot keep the test
            // waiting.
            if (!reply.complete || reply.message.Source != GwSource::Indirect || redirects > 5)
                return reply;
            ++redirects;
            EXPECT_EQ(GwFunction::PutData, reply.message.Function) << "forwarded as a Get Data";
            EXPECT_EQ(sysInfo.Class, reply.message.Class);
            EXPECT_EQ(sysInfo.FileName, reply.message.FileName);
            // The Indirect answer names the next hop in Address and Port; it is resent there as a
            // direct Get Data, with the class and file name unchanged.
            GatewayMessage forward = reply.message;
            forward.Source = GwSource::Direct;
            forward.Function = GwFunction::GetData;
            // The redirect carries the address in host order; the client needs it as dotted text.
            std::string address = Ipv4Address::fromHostOrder(reply.message.Address).toString();
            hops.push_back(std::make_unique<RawGatewayClient>(address, reply.message.Port));
            // A hop that refuses the connection ends the chain with an empty Reply, which reads as
            // incomplete; its client stays last in hops so the caller can see it never connected.
            if (!hops.back()->connected()) return Reply{};
            hops.back()->send(forward);
        }
    }

    static Emulator* emulator;
};

Emulator* Faults::emulator = nullptr;

} // namespace

TEST_F(Faults, BadCrcSpoilsTheChecksumOfACompleteAnswer) {
    // Data or a status: either way the gateway stays to hear the tool's complaint.
    for (const GatewayMessage& message : {sysInfo, firewallUpdate}) {
        SCOPED_TRACE(message.FileName);
        RawGatewayClient client(gateway(1).address, gateway(1).port);
        // The payload matters only to the update; for the Get Data it goes along unused.
        client.send(message, "NAT|eth0|\n");
        Reply reply = client.read();
        ASSERT_TRUE(reply.complete);
        EXPECT_FALSE(reply.crcOk);
        if (message.Function == GwFunction::GetData)
            EXPECT_NE(std::string::npos, reply.payload.find("UPTIME|"));
        else
            EXPECT_EQ(GwSource::Status, reply.message.Source);
        // The tool's complaint; the emulator logs it with code 2 and its name, as the next two
        // lines expect, and each pass of the loop waits for its own line.
        client.sendStatus(reply.message, GwStatus::CrcMismatch);
        std::string line;
        EXPECT_TRUE(emulator->output().waitForPrefix("status-from-tool 00:90:E8:00:00:01", line));
        EXPECT_NE(std::string::npos, line.find(" 2 (CRC mismatch)"));
    }
}

TEST_F(Faults, CloseMidMessageSendsPartOfTheAnswerAndCloses) {
    for (const GatewayMessage& message : {sysInfo, firewallUpdate}) {
        RawGatewayClient client(gateway(2).address, gateway(2).port);
        client.send(message, "NAT|eth0|\n");
        Reply reply = client.read();
        EXPECT_FALSE(reply.complete) << message.FileName;
        EXPECT_TRUE(reply.closed);
        // Some bytes arrived before the close, so the answer was cut short rather than never
        // begun.
        EXPECT_GT(reply.raw.size(), 0u);
    }
}

TEST_F(Faults, SilentAcceptsAndNeverAnswers) {
    RawGatewayClient client(gateway(3).address, gateway(3).port);
    ASSERT_TRUE(client.connected());
    client.send(sysInfo);
    // 800 ms is far beyond what an answering gateway takes; nothing may arrive and the socket must
    // still be open.
    Reply reply = client.read(800);
    EXPECT_TRUE(reply.raw.empty());
    EXPECT_FALSE(reply.closed) << "the connection stays open";
    std::string line;
    // The emulator logs the request it left unanswered with "-> silence".
    EXPECT_TRUE(emulator->output().waitForPrefix("request 00:90:E8:00:00:03", line));
    EXPECT_NE(std::string::npos, line.find("-> silence"));
    // The tool gives up with a time-out status, which the silent gateway still shows.
    client.sendStatus(sysInfo, GwStatus::Timeout);
    EXPECT_TRUE(emulator->output().waitForPrefix("status-from-tool 00:90:E8:00:00:03", line));
    EXPECT_NE(std::string::npos, line.find(" 4 (Timout expired)")) << line;
}

TEST_F(Faults, DripSendsTheAnswerOneByteAtATime) {
    RawGatewayClient client(gateway(4).address, gateway(4).port);
    client.send(sysInfo);
    Reply reply = client.read();
    ASSERT_TRUE(reply.complete);
    EXPECT_TRUE(reply.crcOk);
    // A whole answer comes in one or two receives; dripped, even a loaded reader that
    // wakes late sees it in many pieces.
    EXPECT_GT(reply.receives, 20) << reply.receives << " receives for " << reply.raw.size()
                                  << " bytes";
}

TEST_F(Faults, StatusAnswersEveryRequestWithItsCode) {
    for (const GatewayMessage& message : {sysInfo, firewallUpdate}) {
        RawGatewayClient client(gateway(5).address, gateway(5).port);
        client.send(message, "NAT|eth0|\n");
        Reply reply = client.read();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(GwSource::Status, reply.message.Source);
        EXPECT_EQ(9, reply.message.Status);
        // A status answer carries its description in the file name field.
        EXPECT_EQ("Data size was too large", reply.message.FileName);
    }
}

TEST_F(Faults, RedirectChainsHaveTheirLengthAndEndInData) {
    for (int redirectsWanted : {2, 3}) {
        SCOPED_TRACE(redirectsWanted);
        std::vector<std::unique_ptr<RawGatewayClient>> hops;
        int redirects = 0;
        // Gateways 6 and 7 carry redirect:2 and redirect:3, hence 4 plus the chain length.
        Reply reply = follow(gateway(4 + redirectsWanted), redirects, hops);
        EXPECT_EQ(redirectsWanted, redirects);
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(GwSource::Direct, reply.message.Source);
        EXPECT_NE(std::string::npos, reply.payload.find("UPTIME|"));
        // The tool ends the exchange with a status on every hop, newest first.
        for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop)
            (*hop)->sendStatus(reply.message, 0);
        // The single "0" before the digit holds only for gateway numbers below 10, as 6 and 7 are.
        std::string mac = "00:90:E8:00:00:0" + std::to_string(4 + redirectsWanted);
        std::string line;
        // One status line per hop: the first gateway plus one per redirect, so redirectsWanted + 1
        // lines.
        for (int i = 0; i <= redirectsWanted; ++i)
            EXPECT_TRUE(emulator->output().waitForPrefix("status-from-tool " + mac, line));
    }
}

TEST_F(Faults, RedirectRefusedPointsAtAPortNobodyListensOn) {
    std::vector<std::unique_ptr<RawGatewayClient>> hops;
    int redirects = 0;
    Reply reply = follow(gateway(8), redirects, hops);
    // Exactly one Indirect answer, and its target refused the connection, so no reply completes.
    EXPECT_EQ(1, redirects);
    EXPECT_FALSE(hops.back()->connected()) << "the redirect target accepted a connection";
    EXPECT_FALSE(reply.complete);
}
