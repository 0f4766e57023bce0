// The core's protocol engine (GwEndpoint) against the emulator: each fault ends an exchange
// with the status the tool must see.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Trace.h"
#include "protocol/GwEndpoint.h"
#include "protocol/GwMsgHandler.h"
#include "protocol/TransferStream.h"
#include "support/Emulator.h"
#include "support/RawGatewayClient.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

// Takes any data answer and keeps its payload, as a class handler of the client would.
class KeepingHandler : public GwMsgHandler {
public:
    // Payload bytes this handler has gathered; runExchange builds a fresh handler for each
    // exchange, so it holds one answer's data.
    std::string received;
    // Answers with a copy of the message whose Source is set to Status, rewinds the stream so
    // reading starts at the payload's first byte, then appends it in 512-byte pieces until
    // readSome returns zero or less.
    int processMsg(GatewayMessage& message, GatewayMessage& response,
                   TransferStream& stream) override {
        response = message;
        response.Source = GwSource::Status;
        stream.rewind();
        char buffer[512];
        for (std::int32_t got; (got = stream.readSome(buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(got));
        return 0;
    }
    int testProcessMsg(const GatewayMessage&) override { return 0; }
};

// What one exchange left: the status gwSendRequest returned, and the payload the handler kept,
// which stays empty when no data answer reached it.
struct Outcome {
    int status;
    std::string payload;
};

// Sends one request through a new endpoint. Both timeouts are 1500, which bounds how long the
// silent gateway's case can take. An empty payload means setData is never called, so the request
// goes without data.
Outcome runExchange(const Bound& gateway, GatewayMessage message, const std::string& payload,
                    const std::string& tempDir) {
    // Trace output is silenced only while this object lives, that is, for this one exchange.
    ScopedTraceSink quiet(silentTraceSink());
    KeepingHandler handler;
    GwEndpoint endpoint;
    endpoint.setTimeouts(1500, 1500);
    endpoint.setTempDirectory(tempDir);
    // The one handler takes classes 0 through 8, so an answer of any of those classes reaches it.
    for (int cls = 0; cls <= 8; ++cls)
        endpoint.registerHandler(&handler, cls);
    TransferStream stream(tempDir);
    if (!payload.empty()) stream.setData(payload.data(), static_cast<std::int64_t>(payload.size()));
    Ipv4Address address;
    // The emulator's address comes as text; the endpoint wants it in host order and the port
    // narrowed to 16 bits.
    address.fromString(gateway.address);
    int status = endpoint.gwSendRequest(true, address.hostOrder(),
                                        static_cast<std::uint16_t>(gateway.port), message, stream);
    return Outcome{status, handler.received};
}

} // namespace

TEST(Engine, EachFaultEndsTheExchangeWithItsStatus) {
    TempDir scratch;
    Emulator emulator({"--gateways",       "9",
                       "--base-address",   "127.0.10.1",
                       "--discovery-port", "0",
                       "--config-port",    "0",
                       "--fault",          "00:90:E8:00:00:02:bad-crc",
                       "--fault",          "00:90:E8:00:00:03:close-mid-message",
                       "--fault",          "00:90:E8:00:00:04:silent",
                       "--fault",          "00:90:E8:00:00:05:drip",
                       "--fault",          "00:90:E8:00:00:06:status:9",
                       "--fault",          "00:90:E8:00:00:07:redirect:2",
                       "--fault",          "00:90:E8:00:00:08:redirect:3",
                       "--fault",          "00:90:E8:00:00:09:redirect-refused"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const GatewayMessage sysInfo = request(GwClass::System, GwFunction::GetData, 0, "getSysInfo");
    struct Case {
        int gateway;
        int status;
        bool data;
    };
    // Gateway 1 has no fault. Data is expected only where an answer still arrives: the dripped
    // answer, and redirect:2, which ends at a gateway that answers. redirect:3 must end in
    // TooManyRedirects, and status:9 must hand back 9 itself.
    const Case cases[] = {
        {1, GwStatus::NoError, true},
        {2, GwStatus::CrcMismatch, false},
        {3, GwStatus::NoConnection, false},
        {4, GwStatus::Timeout, false},
        {5, GwStatus::NoError, true},
        {6, 9, false},
        {7, GwStatus::NoError, true},
        {8, GwStatus::TooManyRedirects, false},
        {9, GwStatus::ConnectionRefused, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("gateway " + std::to_string(c.gateway));
        Outcome outcome =
            runExchange(emulator.service("config", static_cast<std::size_t>(c.gateway - 1)),
                        sysInfo, "", scratch.path());
        EXPECT_EQ(c.status, outcome.status) << statusName(static_cast<unsigned>(outcome.status));
        if (c.data) {
            // find returning 0 means the payload starts with "UPTIME|", not merely contains it.
            EXPECT_EQ(0u, outcome.payload.find("UPTIME|")) << outcome.payload;
        }
    }
}

TEST(Engine, UpdatesSentByTheEngineReachTheGatewayState) {
    TempDir scratch;
    Emulator emulator({"--gateways", "1", "--base-address", "127.0.10.21", "--discovery-port", "0",
                       "--config-port", "0"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    Bound gateway = emulator.service("config");
    std::string package(5000, 'z'); // beyond 1024 bytes the engine streams from a file
    EXPECT_EQ(0,
              runExchange(gateway, request(GwClass::Package, GwFunction::Update, 0x8006, "big.ap"),
                          package, scratch.path())
                  .status);
    // The firewall file is written and then read back, so the GetData payload must equal the sent
    // text byte for byte.
    EXPECT_EQ(0, runExchange(gateway,
                             request(GwClass::FireWall, GwFunction::Update, 3, "firewall.cfg"),
                             "NAT|eth0|\n", scratch.path())
                     .status);
    Outcome firewall =
        runExchange(gateway, request(GwClass::FireWall, GwFunction::GetData, 3, "firewall.cfg"), "",
                    scratch.path());
    EXPECT_EQ(0, firewall.status);
    EXPECT_EQ("NAT|eth0|\n", firewall.payload);
    Outcome packages =
        runExchange(gateway, request(GwClass::Package, GwFunction::GetData, 0, "Get Status"), "",
                    scratch.path());
    // The package listing must name the 5000-byte upload after the two bytes shown.
    EXPECT_NE(std::string::npos,
              packages.payload.find(std::string("\x06\x01") + "big.ap (5000 bytes)|"));
}
