// The data-centre stand-in and the debug broadcasts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/Emulator.h"
#include "support/Loopback.h"

using namespace kelmot::e2e;

// The emulator is given 0 for every port, and the test reads back each bound address and port
// through service() instead of assuming fixed ones.
TEST(DataCentre, AcceptsAndClosesTheTwoPortsAndAnswersEachLine) {
    Emulator emulator({"--datacentre", "127.0.7.2", "--datacentre-ports", "0,0,0",
                       "--discovery-port", "0", "--config-port", "0"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    // Each of these two services must accept a connection, send nothing and close it. receiveAll
    // waits up to 2000 ms and sets closed when the peer hangs up.
    for (const char* service : {"datacentre-4001", "datacentre-6051"}) {
        Bound bound = emulator.service(service);
        ASSERT_EQ("127.0.7.2", bound.address) << service;
        TcpClient client(bound.address, bound.port);
        ASSERT_TRUE(client.connected()) << service;
        bool closed = false;
        EXPECT_EQ("", client.receiveAll(2000, closed));
        EXPECT_TRUE(closed) << service << " keeps the connection open";
    }

    Bound lines = emulator.service("line-server");
    TcpClient simulator(lines.address, lines.port);
    ASSERT_TRUE(simulator.connected());
    simulator.send("00:90:E8:04:12:34\n");
    bool closed = false;
    std::string answer;
    // One receive may return only part of the answer, so reading repeats in 100 ms slices, at most
    // 20 of them, until a newline has arrived.
    for (int i = 0; i < 20 && answer.find('\n') == std::string::npos; ++i)
        answer += simulator.receiveSome(100, closed);
    EXPECT_EQ("ACK 00:90:E8:04:12:34\n", answer);
    // The two lines end in "\r\n" and "\n". The expected reply shows each line acknowledged on its
    // own, with the carriage return gone.
    simulator.send("<dr>\r\n</dr>\n");
    answer.clear();
    // Reading stops once 16 bytes or more have arrived, or after 20 slices.
    for (int i = 0; i < 20 && answer.size() < 16; ++i)
        answer += simulator.receiveSome(100, closed);
    EXPECT_EQ("ACK <dr>\nACK </dr>\n", answer);
}

TEST(DebugBroadcasts, EachGatewaySendsTextWithItsChecksumAndSomeAreGarbled) {
    UdpSocket listener("127.0.0.1", 0);
    Emulator emulator({"--gateways", "2", "--debug-to",
                       "127.0.0.1:" + std::to_string(listener.port()), "--debug-interval", "0.1",
                       "--debug-garbled", "--discovery-port", "0", "--config-port", "0",
                       "--base-address", "127.0.7.11"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    std::map<std::string, int> bySender;
    int garbled = 0;
    std::string bytes, from;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(listener.receive(bytes, from, 2000));
        ASSERT_GE(bytes.size(), 2u);
        unsigned char sum = 0;
        // The last byte should be the XOR of all the bytes before it. For example, "AB" would be
        // followed by 0x41 ^ 0x42 = 0x03. A mismatch counts the datagram as garbled.
        for (std::size_t j = 0; j + 1 < bytes.size(); ++j)
            sum ^= static_cast<unsigned char>(bytes[j]);
        if (sum != static_cast<unsigned char>(bytes.back())) ++garbled;
        ++bySender[from];
        // Each datagram must start with its sender's MAC, so the text cannot be read as coming
        // from the other gateway.
        EXPECT_EQ(0u, bytes.find(from == "127.0.7.11" ? "00:90:E8:00:00:01" : "00:90:E8:00:00:02"))
            << bytes;
    }
    // Eight datagrams with every fourth one garbled give 2, and the two gateways alternate to four
    // each.
    EXPECT_EQ(2, garbled) << "every fourth datagram is garbled";
    EXPECT_EQ(4, bySender["127.0.7.11"]);
    EXPECT_EQ(4, bySender["127.0.7.12"]);
}
