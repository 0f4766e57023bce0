// The gateway search against the emulator: kelmotctl search and raw datagrams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "discovery/DiscoveryDatagram.h"
#include "support/Emulator.h"
#include "support/Loopback.h"
#include "support/RawGatewayClient.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

int search(const Emulator& emulator, std::string& out, std::string& err) {
    return runToEnd({KELMOTCTL_PATH, "search", "--address", "127.0.0.1", "--port",
                     std::to_string(emulator.service("discovery").port), "--seconds", "1"},
                    out, err);
}

} // namespace

TEST(Discovery, SearchListsEachDa7110OnceAndRefusesOtherTypes) {
    Emulator emulator({"--gateways", "3", "--add-type", "VU4511", "--add-type", "0x1071",
                       "--answer-twice", "--discovery-port", "0", "--config-port", "0"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    std::string out, err;
    ASSERT_EQ(0, search(emulator, out, err)) << err;
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01 DA7110 127.0.0.11",
                                        "00:90:E8:00:00:02 DA7110 127.0.0.12",
                                        "00:90:E8:00:00:03 DA7110 127.0.0.13"}),
              lines(out));
    std::vector<std::string> refused = lines(err);
    ASSERT_EQ(4u, refused.size()) << err; // each refused answer came twice
    EXPECT_NE(std::string::npos, refused[0].find("00:90:E8:00:00:04 VU4511 127.0.0.14"));
    EXPECT_NE(std::string::npos, err.find("00:90:E8:00:00:05 unknown(0x1071) 127.0.0.15"));
}

TEST(Discovery, AnswersOnlyEightByteRequestsWithOneAnswerPerGateway) {
    Emulator emulator({"--gateways", "2", "--add-type", "VU4511", "--discovery-port", "0",
                       "--config-port", "0", "--base-address", "127.0.3.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    int port = emulator.service("discovery").port;
    UdpSocket searcher;
    std::string bytes, from;

    for (std::size_t size : {7u, 9u, 24u}) {
        searcher.sendTo("127.0.0.1", port, std::string(size, '\1'));
        EXPECT_FALSE(searcher.receive(bytes, from, 300)) << size << "-byte datagram answered";
    }

    auto request = DiscoveryDatagram::request();
    searcher.sendTo("127.0.0.1", port, std::string(request.begin(), request.end()));
    std::vector<GatewayAnnouncement> answers;
    while (searcher.receive(bytes, from, 500)) {
        ASSERT_EQ(24u, bytes.size());
        GatewayAnnouncement gateway;
        ASSERT_TRUE(DiscoveryDatagram::decodeAnswer(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), gateway));
        answers.push_back(gateway);
    }
    ASSERT_EQ(3u, answers.size());
    EXPECT_EQ(0x7110, answers[0].hardwareId);
    EXPECT_EQ("127.0.3.1", answers[0].address.toString());
    EXPECT_EQ("00:90:E8:00:00:02", answers[1].mac.toString());
    EXPECT_EQ(0x4511, answers[2].hardwareId);
    EXPECT_EQ("127.0.3.3", answers[2].address.toString());
}

TEST(Discovery, ThreeHundredGatewaysAreAllFound) {
    Emulator emulator({"--gateways", "300", "--discovery-port", "0", "--config-port", "0",
                       "--base-address", "127.1.0.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    EXPECT_EQ(300u, emulator.count("config"));
    std::string out, err;
    ASSERT_EQ(0, search(emulator, out, err)) << err;
    std::vector<std::string> found = lines(out);
    ASSERT_EQ(300u, found.size());
    EXPECT_EQ("00:90:E8:00:01:2C DA7110 127.1.1.44", found.back());

    Bound last = emulator.service("config", 299);
    RawGatewayClient client(last.address, last.port);
    client.send(request(GwClass::System, GwFunction::GetData, 0, "getSysInfo"));
    Reply reply = client.read();
    ASSERT_TRUE(reply.complete);
    EXPECT_TRUE(reply.crcOk);
    EXPECT_EQ(0u, reply.payload.find("UPTIME|"));
}
