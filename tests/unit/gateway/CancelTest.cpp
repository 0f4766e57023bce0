// Cancelling an exchange: whatever the engine waits for (a connect, the first chunk, the
// rest of a dripped answer, room for a large upload, the next redirect hop), the cancel
// token ends it at once with the cancel status, leaving no socket, hop or temporary file
// and sending nothing back. The time-outs stay at their long defaults, so only the token
// can have ended the exchange.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gateway/GatewayLink.h"
#include "gateway/GatewaySections.h"
#include "platform/CancelToken.h"
#include "platform/Socket.h"
#include "protocol/GwEndpoint.h"
#include "support/FakeGateway.h"
#include "support/OpenDescriptors.h"
#include "support/ScopedSocket.h"
#include "support/TempDir.h"
#include "support/TemporaryMode.h"
#include "support/TraceCapture.h"
#include "support/WireMessages.h"

using namespace kelmot;
using namespace kelmot::test;
using Clock = std::chrono::steady_clock;

namespace {

// A listener whose queue is full: a further connect is neither accepted nor refused, the
// way a gateway behind a lost route looks.
class StalledListener {
public:
    StalledListener() : listener(ScopedSocket(Socket::create(true))) {
        if (Socket::bind(listener.get(), Loopback, 0) != 0 || Socket::listen(listener.get(), 0))
            return;
        for (int i = 0; i < 8; ++i) {
            ScopedSocket filler(Socket::create(true));
            Socket::startConnect(filler.get(), Loopback, port());
            const bool connected = Socket::waitWritable(filler.get(), 200) == 1;
            fillers.push_back(std::move(filler));
            if (!connected) return; // this one hangs: the queue is full
        }
    }
    std::uint16_t port() const { return listener.port(); }

private:
    ScopedSocket listener;
    std::vector<ScopedSocket> fillers;
};

// Accepts the first Direct answer of any class and lets the exchange go on.
class AcceptingHandler : public GwMsgHandler {
public:
    int processMsg(GatewayMessage& message, GatewayMessage& response, TransferStream&) override {
        response = message;
        response.Source = GwSource::Status;
        return 0;
    }
    int testProcessMsg(const GatewayMessage&) override { return 0; }
};

struct Outcome {
    int status = -1;
    std::chrono::milliseconds afterCancel{0};
};

// Runs the exchange on this thread and cancels it from another after `delayMs`.
Outcome cancelledExchange(GwEndpoint& endpoint, std::uint16_t port, std::uint16_t function,
                          TransferStream& payload, int delayMs) {
    auto token = std::make_shared<CancelToken>();
    endpoint.setCancelToken(token);
    Clock::time_point cancelledAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        cancelledAt = Clock::now();
        token->cancel();
    });
    GatewayMessage message = eth0Request(function);
    Outcome outcome;
    outcome.status = endpoint.gwSendRequest(true, Loopback, port, message, payload);
    const auto ended = Clock::now();
    canceller.join();
    outcome.afterCancel =
        std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelledAt);
    endpoint.setCancelToken(nullptr);
    return outcome;
}

} // namespace

TEST(CancelTest, EveryWaitOfAnExchangeEndsAtTheCancel) {
    TempDir scratch;
    TraceCapture trace;
    const Bytes answer = dataMessage(GwClass::Network, bytePattern(400));
    StalledListener stalled;
    const std::size_t before = openDescriptors();

    struct Case {
        const char* what;
        std::uint16_t function;
        std::size_t uploadBytes;
        bool redirect;
        GatewayScript script;
    };
    const std::vector<Case> cases = {
        {"waiting for the first chunk",
         GwFunction::GetData,
         0,
         false,
         {GatewayStep::receive(), GatewayStep::pause(1200)}},
        {"in the middle of a dripped answer",
         GwFunction::GetData,
         0,
         false,
         {GatewayStep::receive(), GatewayStep::drip(answer, 5)}},
        {"while a large upload waits for room",
         GwFunction::Update,
         8 * 1024 * 1024,
         false,
         {GatewayStep::pause(1200)}},
        {"waiting on the second hop of a redirect", GwFunction::GetData, 0, true, {}},
        {"connecting to a gateway that never accepts", GwFunction::GetData, 0, false, {}},
    };

    // Each case both ways payload files are made: only a named one could survive a cancel,
    // an unnamed one could keep its descriptor.
    for (std::size_t pass = 0; pass < 2 * cases.size(); ++pass) {
        const Case& c = cases[pass / 2];
        ScopedTemporaryMode files(alternatingMode(pass));
        SCOPED_TRACE(c.what + (", " + modeName(alternatingMode(pass))));
        GwEndpoint endpoint; // the long default time-outs
        endpoint.setTempDirectory(scratch.path());
        AcceptingHandler handler;
        endpoint.registerHandler(&handler, GwClass::Network);

        std::unique_ptr<FakeGateway> silentHop;
        std::unique_ptr<FakeGateway> gateway;
        std::uint16_t port = stalled.port();
        if (c.redirect) {
            silentHop = std::make_unique<FakeGateway>(
                GatewayScript{GatewayStep::receive(), GatewayStep::pause(1200)});
            gateway = std::make_unique<FakeGateway>(GatewayScript{
                GatewayStep::receive(), GatewayStep::send(redirectMessage(
                                            GwFunction::GetData, Loopback, silentHop->port()))});
            port = gateway->port();
        } else if (!c.script.empty()) {
            gateway = std::make_unique<FakeGateway>(c.script);
            port = gateway->port();
        }

        Outcome outcome;
        {
            TransferStream payload(scratch.path());
            if (c.uploadBytes) {
                const Bytes bytes = bytePattern(c.uploadBytes);
                payload.setData(bytes.data(), static_cast<std::int64_t>(bytes.size()));
            }
            outcome = cancelledExchange(endpoint, port, c.function, payload, 150);
        }
        EXPECT_EQ(outcome.status, GwStatus::Cancelled);
        // Far below any time-out of the engine; the 100 ms target is a benchmark figure.
        EXPECT_LT(outcome.afterCancel.count(), 1000);
        EXPECT_EQ(endpoint.sessionStack().count(), 0);

        for (FakeGateway* peer : {gateway.get(), silentHop.get()}) {
            if (!peer) continue;
            const ConnectionLog& log = peer->log();
            if (!log.accepted) continue;
            EXPECT_TRUE(log.peerClosed) << "a hop stayed open";
            if (c.uploadBytes)
                EXPECT_LT(log.afterScript.size(), c.uploadBytes) << "the upload ran to its end";
            else
                EXPECT_TRUE(log.afterScript.empty()) << "a status went back after the cancel";
        }
        EXPECT_EQ(scratch.fileCount(), 0u) << "a temporary file survived";
        // Where handles are not counted (Wine), the cancel is still checked; the leak check is
        // NoSocketIsLeftOpenAfterAThousandExchanges's, which says it was skipped.
        if (descriptorsCounted()) {
            EXPECT_EQ(openDescriptors(), before) << "a socket stayed open";
        }
    }
}

TEST(CancelTest, ACancelledTokenStopsTheNextExchangeBeforeItConnects) {
    FakeGateway gateway(GatewayScript{GatewayStep::receive(), GatewayStep::send(statusMessage(0))},
                        300);
    GatewayLink link;
    link.setPort(gateway.port());
    std::shared_ptr<CancelToken> token;
    const GatewayLink own = link.cancellable(token);
    token->cancel();
    Device device;
    EXPECT_EQ(GatewaySections::fetchSharing(own, Ipv4Address::fromHostOrder(Loopback), device),
              GwStatus::Cancelled);
    EXPECT_FALSE(gateway.log().accepted);
    // The link it was copied from keeps no token: its exchanges are not cancelled.
    EXPECT_EQ(link.cancelToken(), nullptr);
    EXPECT_STREQ(statusName(GwStatus::Cancelled), "Cancelled");
}

TEST(CancelTest, TheConnectWaitIsBoundedByTheFirstChunkTimeOut) {
    TraceCapture trace;
    StalledListener stalled;
    GwEndpoint endpoint;
    endpoint.setTimeouts(300, 300);
    GatewayMessage message = eth0Request(GwFunction::GetData);
    TransferStream none(".");
    const auto started = Clock::now();
    EXPECT_EQ(endpoint.gwSendRequest(true, Loopback, stalled.port(), message, none),
              GwStatus::NoConnection);
    // Not the system's own connect time-out of about two minutes.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(10));
}

TEST(CancelTest, TheTokenWakesAWaitThatStartedBeforeTheCancel) {
    CancelToken token;
    EXPECT_FALSE(token.waitFor(20));
    std::thread canceller([&] { token.cancel(); });
    EXPECT_TRUE(token.waitFor(-1));
    canceller.join();
    token.cancel(); // a second cancel changes nothing
    EXPECT_TRUE(token.cancelled());
    EXPECT_TRUE(token.waitFor(0));
}
