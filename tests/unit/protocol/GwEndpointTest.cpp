// The exchange engine against fake gateways on loopback: every status path, chunking,
// redirects, time-outs, malformed headers, and no socket or temporary file left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "protocol/GwEndpoint.h"
#include "protocol/SessionStack.h"
#include "support/FakeGateway.h"
#include "support/OpenDescriptors.h"
#include "support/ScopedSocket.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "support/WireMessages.h"

using namespace kelmot;
using kelmot::test::bytePattern;
using kelmot::test::ConnectionLog;
using kelmot::test::crcHolds;
using kelmot::test::dataMessage;
using kelmot::test::decoded;
using kelmot::test::descriptorsCounted;
using kelmot::test::descriptorsNotCounted;
using kelmot::test::eth0Request;
using kelmot::test::openDescriptors;
using kelmot::test::redirectMessage;
using kelmot::test::splitMessages;

namespace {

// Answers like a class handler: records what it got, copies the message into the
// response and ends the exchange with `result`, or first answers `continueTimes` messages
// with a Put Data response carrying `reply`.
class RecordingHandler : public GwMsgHandler {
public:
    // Status the handler returns from processMsg; the endpoint both returns it from the exchange
    // and sends it back to the gateway, as the direct data test checks with 0 and 7.
    int result = 0;
    // Source stamped on the copied response; the GetData redirect test sets Direct so that the
    // response becomes the forwarded request rather than a status.
    std::uint16_t responseSource = GwSource::Status;
    // How many more messages get a Put Data reply instead of ending the exchange; each call that
    // takes that branch decrements it.
    int continueTimes = 0;
    Bytes reply;
    // Copies of every message and payload seen, in call order; tests check these stay empty when a
    // message must not reach a handler.
    std::vector<GatewayMessage> messages;
    std::vector<Bytes> payloads;

    // The stream is rewound before reading. The buffer is sized from stream.size() and then shrunk
    // to what readSome delivered, so a short read cannot leave zero bytes in the recorded payload.
    int processMsg(GatewayMessage& message, GatewayMessage& response,
                   TransferStream& stream) override {
        messages.push_back(message);
        stream.rewind();
        Bytes content(static_cast<std::size_t>(stream.size()));
        content.resize(static_cast<std::size_t>(
            stream.readSome(content.data(), static_cast<std::int32_t>(content.size()))));
        payloads.push_back(content);
        // The response starts as a copy of the incoming header so class, field and name carry
        // over; only Source changes, plus Function and the stream contents in the continue branch.
        response = message;
        response.Source = responseSource;
        if (continueTimes > 0) {
            --continueTimes;
            // Direct plus PutData makes the response a data message rather than a status, which
            // the non-status response test expects the endpoint to send before reading on.
            response.Source = GwSource::Direct;
            response.Function = GwFunction::PutData;
            stream.setData(reply.data(), static_cast<std::int64_t>(reply.size()));
        }
        return result;
    }
    int testProcessMsg(const GatewayMessage&) override { return 0; }
};

// Takes the first `length` bytes; callers pass lengths no larger than the message, e.g.
// prefix(answer, 20) cuts a 37-byte header after 20 bytes.
Bytes prefix(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

// The statuses the tool sent back on a connection after the script ended.
std::vector<int> statusesSentBack(const ConnectionLog& log) {
    // What the gateway read after its script ran is split into whole messages, and `rest` collects
    // trailing bytes that form no message. It must be empty, so a truncated or padded status
    // fails. Each message must be a Status named with the text of its code and with a valid CRC,
    // and the tool must have closed the connection afterwards. An empty vector means nothing was
    // sent back, as when status 0 ends the exchange.
    std::vector<int> codes;
    Bytes rest;
    for (const Bytes& message : splitMessages(log.afterScript, &rest)) {
        GatewayMessage status = decoded(message);
        EXPECT_EQ(status.Source, GwSource::Status);
        EXPECT_EQ(status.FileName, statusName(status.Status));
        EXPECT_TRUE(crcHolds(message));
        codes.push_back(status.Status);
    }
    EXPECT_TRUE(rest.empty());
    EXPECT_TRUE(log.peerClosed);
    return codes;
}

// Counts directory entries whose name starts with "temp_"; rfind from position 0 only matches at
// the start. Used to show that payload spill files are removed.
std::size_t tempFilesIn(const std::string& directory) {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().rfind("temp_", 0) == 0) ++count;
    return count;
}

// Only an open socket answers for its pending error; a closed handle fails the call.
bool isOpen(SocketHandle socket) {
    int error = 0;
    return kelmot::Socket::pendingError(socket, error) == 0;
}

class GwEndpointTest : public ::testing::Test {
protected:
    // Every fixture test starts with timeouts of 2000 and 1000 and spills into the scratch
    // directory, so TearDown can look there for leftover temporary files; tests needing fast
    // time-outs override them.
    void SetUp() override {
        endpoint.setTimeouts(2000, 1000);
        endpoint.setTempDirectory(scratch.path());
    }
    void TearDown() override {
        EXPECT_EQ(tempFilesIn(scratch.path()), 0u) << "a temporary file survived";
    }

    // Sends `message` with an optional payload over TCP to a loopback gateway and returns the
    // exchange's status. The fresh TransferStream rooted in scratch is destroyed before returning,
    // so any temporary file it made is gone by TearDown. `on` lets a test use its own endpoint
    // instead of the fixture's.
    int exchange(std::uint16_t port, GatewayMessage message, const Bytes& payload = {},
                 GwEndpoint* on = nullptr) {
        TransferStream stream(scratch.path());
        // An empty payload leaves the stream unset rather than setting it to zero bytes.
        if (!payload.empty()) stream.setData(payload.data(), std::int64_t(payload.size()));
        return (on ? *on : endpoint).gwSendRequest(true, Loopback, port, message, stream);
    }

    TempDir scratch;
    TraceCapture trace;
    GwEndpoint endpoint;
    RecordingHandler handler;
};

// The error number a refused connect gives on this system (ECONNREFUSED, or Winsock's
// 10061), learnt from a real refused connect.
int refusedError(std::uint16_t port) {
    // Connects a throw-away TCP socket to a port nothing accepts on; 0 comes back only if the
    // connect succeeds, otherwise the platform's last error, which trace text is then compared
    // against.
    ScopedSocket probe(Socket::create(true));
    if (Socket::connect(probe.get(), Loopback, port) == 0) return 0;
    return Socket::lastError();
}

} // namespace

// The gateway reads one request and answers with status 0, the simplest complete exchange.
TEST_F(GwEndpointTest, StatusZeroEndsTheExchangeAndClosesWithoutAnswering) {
    FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(statusMessage(0))});
    EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), 0);

    const ConnectionLog& log = gateway.log();
    ASSERT_EQ(log.received.size(), 1u);
    const Bytes& sent = log.received[0];
    GatewayMessage header = decoded(sent);
    // 39 bytes is the 37-byte header for a four-character name plus the two CRC bytes; this
    // GetData request carries no payload.
    EXPECT_EQ(sent.size(), 39u);
    EXPECT_TRUE(crcHolds(sent));
    EXPECT_EQ(header.Class, GwClass::Network);
    EXPECT_EQ(header.Field, 0x8200);
    // Size 5 counts "eth0" and its terminating zero byte; the dry payload test shows a 100-byte
    // payload raising it to 105.
    EXPECT_EQ(header.Size, 5);
    EXPECT_EQ(header.FileName, "eth0");
    // Bytes 12 to 31 hold the sender's name padded with zero bytes to a fixed 20.
    EXPECT_EQ(std::string(sent.begin() + 12, sent.begin() + 32),
              std::string("gwCfgServer\0\0\0\0\0\0\0\0\0", 20));
    EXPECT_TRUE(log.afterScript.empty());
    EXPECT_TRUE(log.peerClosed);
    EXPECT_EQ(endpoint.sessionStack().count(), 0);

    // Each expected trace line is searched from where the previous one was found, so the lines
    // must appear in this order, not merely somewhere in the output.
    std::size_t at = 0;
    for (const char* line : {"gwSend\n", "waitForResponse\n", "gwRead\n", "num hops 1\n",
                             "Got a status of 0, No error\n", "Source was 0\n",
                             "Popping sessionStack and setting status for transmission\n",
                             "gwSendStatus(): 0 hops in stack\n"}) {
        at = trace.out().find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
    // A zero status is not sent back to the gateway, so no "Sending status of" line may appear.
    EXPECT_EQ(trace.out().find("Sending status of"), std::string::npos);
    EXPECT_TRUE(trace.err().empty()) << trace.err();
}

TEST_F(GwEndpointTest, AGatewaysNonZeroStatusIsTheResultAndGoesBackToIt) {
    // Several non-zero codes are tried; the trace is cleared each run so the lines checked belong
    // to this run only.
    for (int code : {5, 12, 17, 300}) {
        trace.clear();
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(statusMessage(code))});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::Update), bytePattern(16)), code);
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{code});
        EXPECT_NE(trace.out().find("Read Failed\n"), std::string::npos);
        char line[128];
        // Builds the exact summary line the endpoint must print for this code, using the same
        // statusName text that status names are compared against.
        std::snprintf(line, sizeof line, "gwSendRequest(), status was %i, %s\n", code,
                      statusName(code));
        EXPECT_NE(trace.out().find(line), std::string::npos) << line;
    }
}

TEST_F(GwEndpointTest, DirectDataGoesToTheHandlerOfItsClassAndItsResultGoesBack) {
    ASSERT_EQ(endpoint.registerHandler(&handler, GwClass::Network), 0);
    const Bytes record = bytePattern(16);
    // With 0 the handler's success is what the exchange returns and sends back; with 7 the
    // handler's failure code does the same.
    for (int result : {0, 7}) {
        handler.result = result;
        handler.payloads.clear();
        FakeGateway gateway(
            {GatewayStep::receive(), GatewayStep::send(dataMessage(GwClass::Network, record))});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), result);
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{result});
        ASSERT_EQ(handler.payloads.size(), 1u);
        EXPECT_EQ(handler.payloads[0], record);
        // dataMessage names its message "data" and uses Put Data, so these show the handler got
        // the gateway's header unchanged.
        EXPECT_EQ(handler.messages.back().FileName, "data");
        EXPECT_EQ(handler.messages.back().Function, GwFunction::PutData);
    }
}

TEST_F(GwEndpointTest, AnswersAreUnderstoodWhateverTheirChunking) {
    ASSERT_EQ(endpoint.registerHandler(&handler, GwClass::Network), 0);
    // Each case sends the same kind of answer split differently: `chunks` lists segment sizes,
    // while `drip` sends one byte per segment.
    struct Case {
        const char* what;
        std::size_t payload;
        std::vector<std::size_t> chunks;
        bool drip;
    };
    const std::size_t small = 37 + 20 + 2; // header with "data", payload, CRC
    // The cut points probe each parse boundary: of 59 bytes in all, small - 1 = 58 ends a segment
    // after the CRC's high byte, 31 ends one byte before the 32-byte fixed header is complete, and
    // 34 ends two bytes into the name. The large payloads exercise reading past the read buffer
    // and spilling into a temporary file, which TearDown checks was removed.
    const Case cases[] = {
        {"one segment", 20, {}, false},
        {"CRC high byte ends a segment, low byte alone", 20, {small - 1}, false},
        {"CRC bytes in two segments of their own", 20, {small - 2, 1}, false},
        {"short first segment", 20, {10}, false},
        {"fixed header cut one byte short", 20, {31, 1}, false},
        {"first segment ends inside the name", 20, {34}, false},
        {"one byte per segment", 20, {}, true},
        {"payload longer than the read buffer", 700, {}, false},
        {"payload spilling into a temporary file", 1500, {600, 700}, false},
    };
    for (const Case& c : cases) {
        handler.payloads.clear();
        const Bytes payload = bytePattern(c.payload);
        const Bytes answer = dataMessage(GwClass::Network, payload);
        FakeGateway gateway({GatewayStep::receive(), c.drip ? GatewayStep::drip(answer)
                                                            : GatewayStep::send(answer, c.chunks)});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), 0) << c.what;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{0}) << c.what;
        ASSERT_EQ(handler.payloads.size(), 1u) << c.what;
        EXPECT_EQ(handler.payloads[0], payload) << c.what;
    }
}

TEST_F(GwEndpointTest, ACrcMismatchIsAnsweredWith2AndReachesNoHandler) {
    ASSERT_EQ(endpoint.registerHandler(&handler, GwClass::Network), 0);
    const Bytes good = dataMessage(GwClass::Network, bytePattern(40));
    // Flips one bit at byte 2 in the fixed header, at byte 50 inside the 40-byte payload that
    // starts at byte 37, and at the last byte, the CRC's low byte; each must fail the CRC check.
    for (std::size_t corrupt : {std::size_t(2), std::size_t(50), good.size() - 1}) {
        Bytes bad = good;
        bad[corrupt] ^= 0x10;
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(bad)});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), GwStatus::CrcMismatch)
            << corrupt;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{GwStatus::CrcMismatch});
    }
    // No corrupted message reached the handler in any of the three runs.
    EXPECT_TRUE(handler.messages.empty());
}

TEST_F(GwEndpointTest, DataOfAClassOutsideTheTableOrWithoutHandlerIsRefused) {
    // Refused registrations leave every slot empty.
    EXPECT_EQ(endpoint.registerHandler(nullptr, GwClass::Network), GwStatus::DataOutOfRange);
    // Class 9 and -1 lie outside the handler table, and a null handler is refused even for a valid
    // class; none of these takes effect, so the data cases below find no handler.
    EXPECT_EQ(endpoint.registerHandler(&handler, 9), GwStatus::DataOutOfRange);
    EXPECT_EQ(endpoint.registerHandler(&handler, -1), GwStatus::DataOutOfRange);
    struct Case {
        std::uint16_t classNumber;
        int status;
    };
    // Classes outside the table give HeaderOutOfRange; classes inside it with no handler give
    // NotAvailable.
    for (const Case& c :
         {Case{9, GwStatus::HeaderOutOfRange}, Case{0xFFFF, GwStatus::HeaderOutOfRange},
          Case{GwClass::Network, GwStatus::NotAvailable},
          Case{GwClass::FireWall, GwStatus::NotAvailable}}) {
        FakeGateway gateway({GatewayStep::receive(),
                             GatewayStep::send(dataMessage(c.classNumber, bytePattern(4)))});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), c.status)
            << c.classNumber;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{c.status});
    }
    EXPECT_TRUE(handler.messages.empty());
}

TEST_F(GwEndpointTest, AResponseThatIsNotAStatusIsSentAndTheExchangeGoesOn) {
    ASSERT_EQ(endpoint.registerHandler(&handler, GwClass::Network), 0);
    // One Put Data reply carrying "reply" goes back before the exchange can end, so the gateway's
    // script reads twice and finishes with status 0.
    handler.continueTimes = 1;
    handler.reply = bytesOf("reply");
    FakeGateway gateway({GatewayStep::receive(),
                         GatewayStep::send(dataMessage(GwClass::Network, bytePattern(8))),
                         GatewayStep::receive(), GatewayStep::send(statusMessage(0))});
    EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), 0);

    const ConnectionLog& log = gateway.log();
    ASSERT_EQ(log.received.size(), 2u);
    const Bytes& response = log.received[1];
    EXPECT_EQ(decoded(response).Function, GwFunction::PutData);
    EXPECT_TRUE(crcHolds(response));
    // The reply's five bytes sit just before the two CRC bytes at the end of the response.
    EXPECT_EQ(Bytes(response.end() - 7, response.end() - 2), handler.reply);
    // The closing status 0 ended the exchange with nothing sent back.
    EXPECT_TRUE(log.afterScript.empty());
}

TEST_F(GwEndpointTest, RedirectsAreFollowedTwiceAndAThirdGives13) {
    for (int redirects : {1, 2, 3}) {
        // One gateway per followed redirect plus the first: 1 redirect needs 2 gateways, 2 need 3,
        // and 3 also need 3 because the third redirect is refused with TooManyRedirects.
        const int gatewayCount = std::min(redirects, 2) + 1;
        const int expected = redirects <= 2 ? 0 : GwStatus::TooManyRedirects;
        // Built from the last gateway back, since each redirect names the next port.
        std::vector<std::unique_ptr<FakeGateway>> gateways(gatewayCount);
        // Built backwards so that gateways[i + 1] already exists and has a port when gateway i's
        // redirect names it. With three redirects the last gateway points to port 1, since there
        // is no further gateway.
        for (int i = gatewayCount - 1; i >= 0; --i) {
            // Gateway i redirects while i is below the redirect count, otherwise ends with status
            // 0; e.g. redirects = 1 gives gateway 0 a redirect to gateway 1 and gateway 1 a
            // status.
            Bytes answer = i < redirects
                               ? redirectMessage(GwFunction::Update, Loopback,
                                                 i + 1 < gatewayCount ? gateways[i + 1]->port() : 1)
                               : statusMessage(0);
            gateways[i] = std::make_unique<FakeGateway>(
                GatewayScript{GatewayStep::receive(), GatewayStep::send(answer)});
        }
        EXPECT_EQ(exchange(gateways[0]->port(), eth0Request(GwFunction::Update), bytePattern(10)),
                  expected)
            << redirects;

        for (int i = 0; i < gatewayCount; ++i) {
            const ConnectionLog& log = gateways[i]->log();
            ASSERT_EQ(log.received.size(), 1u) << redirects << " " << i;
            if (i > 0) {
                // The next peer is asked for the data, without the original payload.
                GatewayMessage forwarded = decoded(log.received[0]);
                EXPECT_EQ(forwarded.Function, GwFunction::GetData);
                EXPECT_EQ(forwarded.Source, GwSource::Direct);
                EXPECT_EQ(forwarded.FileName, "elsewhere");
                // Size 10 is the original request's size even though its payload is not forwarded.
                EXPECT_EQ(forwarded.Size, 10);
            }
            // Only the last gateway of a successful chain ended the exchange itself with status 0
            // and so gets nothing back; every other gateway receives the exchange's final status,
            // 0 or TooManyRedirects.
            const bool answeredWithStatus = redirects <= 2 && i == gatewayCount - 1;
            EXPECT_EQ(statusesSentBack(log),
                      answeredWithStatus ? std::vector<int>{} : std::vector<int>{expected})
                << redirects << " " << i;
        }
        // Every hop pushed while following redirects has been popped again.
        EXPECT_EQ(endpoint.sessionStack().count(), 0);
    }
}

TEST_F(GwEndpointTest, ARedirectThatCannotBeFollowedEndsTheExchange) {
    // A socket on a port that refuses connections, used as the redirect target.
    ScopedSocket refusing = ScopedSocket::refusing();
    struct Case {
        const char* what;
        std::uint16_t function;
        std::uint16_t port;
        int status;
    };
    // An Update redirect is followed and fails at connect, while Reboot and Disable redirects are
    // refused with CannotRedirect.
    const Case cases[] = {
        {"target refuses", GwFunction::Update, refusing.port(), GwStatus::ConnectionRefused},
        {"reboot cannot be redirected", GwFunction::Reboot, refusing.port(),
         GwStatus::CannotRedirect},
        {"disable cannot be redirected", GwFunction::Disable, refusing.port(),
         GwStatus::CannotRedirect},
    };
    for (const Case& c : cases) {
        trace.clear();
        FakeGateway gateway({GatewayStep::receive(),
                             GatewayStep::send(redirectMessage(c.function, Loopback, c.port))});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::Update), bytePattern(3)),
                  c.status)
            << c.what;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{c.status}) << c.what;
    }
    // Only the refused target was tried, once.
    char server[64];
    // Formatted so the checks below can show the refused target appears in the trace exactly once:
    // find and rfind agree only on a single occurrence.
    std::snprintf(server, sizeof server, "Server was 127.0.0.1:%hu\n", refusing.port());
    trace.clear();
    FakeGateway gateway(
        {GatewayStep::receive(),
         GatewayStep::send(redirectMessage(GwFunction::Update, Loopback, refusing.port()))});
    exchange(gateway.port(), eth0Request(GwFunction::Update), bytePattern(3));
    // Waits for the gateway's thread so its log and the trace are complete before they are read.
    gateway.join();
    const std::string& out = trace.out();
    const int refused = refusedError(refusing.port());
    // The connect failure is traced with the error number and its text, compared against what a
    // real refused connect gives on this system.
    const std::string cause =
        "Error connecting " + std::to_string(refused) + ": " + Socket::errorText(refused) + "\n";
    EXPECT_NE(out.find(cause), std::string::npos) << out;
    EXPECT_EQ(out.find(server), out.rfind(server));
    EXPECT_NE(out.find(server), std::string::npos);
}

TEST_F(GwEndpointTest, AGetDataRedirectAsksTheHandlerForTheForwardedRequest) {
    struct Case {
        const char* what;
        bool registered;
        int handlerResult;
        int status;
    };
    // Handler result 0 leads to a forwarded request and status 0, a result of 7 becomes the
    // exchange's status, and with no Modem handler the result is NotAvailable.
    const Case cases[] = {
        {"handler builds the request", true, 0, 0},
        {"handler refuses", true, 7, 7},
        {"no handler for the class", false, 0, GwStatus::NotAvailable},
    };
    ScopedSocket refusing = ScopedSocket::refusing();
    for (const Case& c : cases) {
        // A separate endpoint per case, so a handler registered for Modem in one case is absent in
        // the next.
        GwEndpoint local;
        local.setTimeouts(2000, 1000);
        RecordingHandler forwarder;
        // With Source Direct the handler's response is what gets forwarded, instead of being read
        // as a status.
        forwarder.responseSource = GwSource::Direct;
        forwarder.result = c.handlerResult;
        if (c.registered) local.registerHandler(&forwarder, GwClass::Modem);
        // Only a successful handler leads to a connection; the others must not connect.
        std::unique_ptr<FakeGateway> target;
        // Without a target the redirect points at the refusing socket; a connect attempt there
        // would end with a connection error instead of 7 or NotAvailable, so the status also shows
        // no connection was tried.
        if (c.status == 0)
            target = std::make_unique<FakeGateway>(
                GatewayScript{GatewayStep::receive(), GatewayStep::send(statusMessage(0))});
        FakeGateway gateway({GatewayStep::receive(),
                             GatewayStep::send(redirectMessage(
                                 GwFunction::GetData, Loopback,
                                 target ? target->port() : refusing.port(), GwClass::Modem))});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData), {}, &local), c.status)
            << c.what;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{c.status}) << c.what;
        if (target) {
            ASSERT_EQ(target->log().received.size(), 1u);
            GatewayMessage forwarded = decoded(target->log().received[0]);
            EXPECT_EQ(forwarded.Class, GwClass::Modem);
            EXPECT_EQ(forwarded.Source, GwSource::Direct);
            ASSERT_EQ(forwarder.messages.size(), 1u);
            // The message handed to the handler already carries Source Direct.
            EXPECT_EQ(forwarder.messages[0].Source, GwSource::Direct);
        }
    }
}

TEST_F(GwEndpointTest, APayloadThatRunsDryEndsWith11AndItsHopIsClosedLater) {
    const Bytes payload = bytePattern(100);
    // These two gateways have empty scripts, so everything they receive lands in afterScript while
    // they wait for the tool to close the connection.
    FakeGateway closedByNextRequest(GatewayScript{});
    FakeGateway closedByDestruction(GatewayScript{});
    FakeGateway good({GatewayStep::receive(), GatewayStep::send(statusMessage(0))});
    // Sends an Update whose stream has already been read 60 bytes into, so the header's Size
    // promises the full 100 but only 40 remain.
    auto sendDry = [&](GwEndpoint& on, std::uint16_t port) {
        // Size promises 100 payload bytes but only the last 40 are still to be read.
        TransferStream stream(scratch.path());
        stream.setData(payload.data(), 100);
        std::uint8_t skipped[60];
        stream.readSome(skipped, 60);
        GatewayMessage message = eth0Request(GwFunction::Update);
        return on.gwSendRequest(true, Loopback, port, message, stream);
    };
    {
        GwEndpoint local;
        local.setTimeouts(2000, 1000);
        // The short payload ends the exchange with InternalError but leaves its hop on the stack,
        // as the count of 1 shows.
        EXPECT_EQ(sendDry(local, closedByNextRequest.port()), GwStatus::InternalError);
        EXPECT_EQ(local.sessionStack().count(), 1);
        // A following good exchange on the same endpoint also clears the leftover hop, so the
        // stack is empty afterwards and the first gateway sees its connection closed.
        EXPECT_EQ(exchange(good.port(), eth0Request(GwFunction::GetData), {}, &local), 0);
        EXPECT_EQ(local.sessionStack().count(), 0);
        EXPECT_TRUE(closedByNextRequest.log().peerClosed) << "the next request closes it";
        // This second leftover hop is closed only when `local` goes out of scope.
        EXPECT_EQ(sendDry(local, closedByDestruction.port()), GwStatus::InternalError);
    }
    for (FakeGateway* gateway : {&closedByNextRequest, &closedByDestruction}) {
        const ConnectionLog& log = gateway->log();
        EXPECT_TRUE(log.peerClosed);
        // Each gateway got the 37-byte header and the 40 remaining bytes with no CRC, while the
        // header's Size still says 105: five for the name plus 100.
        EXPECT_EQ(log.afterScript.size(), 37u + 40u);
        EXPECT_EQ(decoded(log.afterScript).Size, 105);
    }
}

TEST_F(GwEndpointTest, SilenceEndsTheExchangeWith4) {
    // Short timeouts, so the pauses of 250 below outlast both.
    endpoint.setTimeouts(100, 50);
    const Bytes answer = dataMessage(GwClass::Network, bytePattern(30));
    struct Case {
        const char* what;
        GatewayScript script;
    };
    // Silence at each stage: before any byte, after 20 header bytes, and after everything but the
    // CRC.
    const Case cases[] = {
        {"no answer at all", {GatewayStep::receive(), GatewayStep::pause(250)}},
        {"stops inside the header",
         {GatewayStep::receive(), GatewayStep::send(prefix(answer, 20)), GatewayStep::pause(250)}},
        {"stops before the CRC",
         {GatewayStep::receive(), GatewayStep::send(prefix(answer, answer.size() - 2)),
          GatewayStep::pause(250)}},
    };
    ASSERT_EQ(endpoint.registerHandler(&handler, GwClass::Network), 0);
    for (const Case& c : cases) {
        FakeGateway gateway(c.script);
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), GwStatus::Timeout)
            << c.what;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{GwStatus::Timeout}) << c.what;
    }
    // A timed-out answer, even one with a complete header and payload, never reaches the handler.
    EXPECT_TRUE(handler.messages.empty());
}

TEST_F(GwEndpointTest, AHeaderWhoseSizeCannotFrameItEndsWith8) {
    // Overwrites the four-byte big-endian Size field at bytes 8 to 11; e.g. -1 becomes four bytes
    // of 0xFF.
    auto withSize = [](Bytes message, std::int32_t size) {
        const auto raw = static_cast<std::uint32_t>(size);
        for (int i = 0; i < 4; ++i)
            message[8 + i] = static_cast<std::uint8_t>(raw >> (24 - 8 * i));
        return message;
    };
    const Bytes status = statusMessage(0);                                    // "No error" + 2
    const Bytes data = dataMessage(GwClass::Network, bytePattern(5), "eth0"); // "eth0" + 5
    // Size 400 leaves room for a long name, but the 259 bytes after the fixed header contain no
    // zero byte.
    Bytes unterminated = withSize(prefix(data, 32), 400);
    unterminated.insert(unterminated.end(), 259, 'a');
    struct Case {
        const char* what;
        Bytes bytes; // exactly what the tool reads before it gives up
    };
    // Each case stops where the endpoint can decide: 32 bytes for sizes that cannot frame
    // anything, 35 when size 3 cuts into "eth0" (32 + 3), and 41 when size 10 holds "No error" and
    // its zero byte (32 + 9) but not the two status bytes after them.
    const Case cases[] = {
        {"negative size", prefix(withSize(status, -1), 32)},
        {"most negative size", prefix(withSize(status, INT32_MIN), 32)},
        {"size 0", prefix(withSize(status, 0), 32)},
        {"name longer than size", prefix(withSize(data, 3), 35)},
        {"status trailer beyond size", prefix(withSize(status, 10), 41)},
        {"name without zero byte", unterminated},
    };
    ASSERT_EQ(endpoint.registerHandler(&handler, GwClass::Network), 0);
    for (const Case& c : cases) {
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(c.bytes)});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)), GwStatus::BadFormat)
            << c.what;
        EXPECT_EQ(statusesSentBack(gateway.log()), std::vector<int>{GwStatus::BadFormat}) << c.what;
    }
    // No malformed header reached the handler.
    EXPECT_TRUE(handler.messages.empty());
}

TEST_F(GwEndpointTest, ALostConnectionGives15) {
    ScopedSocket refusing = ScopedSocket::refusing();
    // A direct connect to a refusing port fails before any hop is pushed, and the error trace
    // names the system's refused-connect error.
    EXPECT_EQ(exchange(refusing.port(), eth0Request(GwFunction::GetData)), GwStatus::NoConnection);
    const int refused = refusedError(refusing.port());
    EXPECT_EQ(trace.err(), "Error connecting to server " + std::to_string(refused) + ":" +
                               Socket::errorText(refused) + "\n");
    EXPECT_EQ(endpoint.sessionStack().count(), 0);

    const Bytes answer = dataMessage(GwClass::Network, bytePattern(30));
    // The gateway hangs up either right after reading the request or after sending 40 bytes, the
    // header and 3 payload bytes; both end with NoConnection.
    for (const GatewayScript& script :
         {GatewayScript{GatewayStep::receive(), GatewayStep::hangUp()},
          GatewayScript{GatewayStep::receive(), GatewayStep::send(prefix(answer, 40)),
                        GatewayStep::hangUp()}}) {
        FakeGateway gateway(script);
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData)),
                  GwStatus::NoConnection);
        // Joined before the next gateway is created, so each gateway's thread has finished in
        // turn.
        gateway.join();
    }
}

TEST_F(GwEndpointTest, SentMessagesCarryEveryPayloadLengthAndTheirCrc) {
    // The header of an Update for "eth0" is 37 bytes: these lengths put the end of the
    // payload, and so the CRC, on each side of the 512-byte send buffer's edge.
    for (std::size_t length : {0, 1, 473, 474, 475, 476, 987, 988, 1100, 3000}) {
        // For 475 the payload ends exactly at byte 512 and the CRC starts a new buffer; 473 makes
        // the whole message 512 bytes; 474 splits the CRC across the edge; 987 and 988 do the same
        // around 1024.
        const Bytes payload = bytePattern(length);
        FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(statusMessage(0))});
        EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::Update), payload), 0) << length;
        const ConnectionLog& log = gateway.log();
        ASSERT_EQ(log.received.size(), 1u) << length;
        const Bytes& sent = log.received[0];
        // Header, payload and CRC and nothing else: a length-0 Update is 39 bytes.
        ASSERT_EQ(sent.size(), 37 + length + 2) << length;
        EXPECT_TRUE(crcHolds(sent)) << length;
        EXPECT_EQ(Bytes(sent.begin() + 37, sent.end() - 2), payload) << length;
    }
}

TEST_F(GwEndpointTest, AGetDataRequestLeavesThePayloadAtHandBehind) {
    FakeGateway gateway({GatewayStep::receive(), GatewayStep::send(statusMessage(0))});
    // A GetData request carries no payload even when the stream holds 100 bytes; it is the same 39
    // bytes as without one.
    EXPECT_EQ(exchange(gateway.port(), eth0Request(GwFunction::GetData), bytePattern(100)), 0);
    const ConnectionLog& log = gateway.log();
    ASSERT_EQ(log.received.size(), 1u);
    EXPECT_EQ(log.received[0].size(), 39u);
    EXPECT_TRUE(crcHolds(log.received[0]));
}

TEST_F(GwEndpointTest, AnExchangeOverUdpTravelsInDatagrams) {
    // The fake gateway is a UDP socket bound to an ephemeral loopback port.
    ScopedSocket gateway(Socket::create(false));
    ASSERT_EQ(Socket::bind(gateway.get(), Loopback, 0), 0);
    Bytes received(600);
    long got = -1;
    // The peer waits up to 3000 for one datagram, records its size and answers with status 0 to
    // the sender's address; if nothing arrives it returns and `got` stays -1.
    std::thread peer([&] {
        std::uint32_t from = 0;
        std::uint16_t fromPort = 0;
        if (Socket::waitReadable(gateway.get(), 3000) != 1) return;
        got =
            Socket::receiveFrom(gateway.get(), received.data(), received.size(), &from, &fromPort);
        const Bytes answer = statusMessage(0);
        Socket::sendTo(gateway.get(), answer.data(), answer.size(), from, fromPort);
    });
    GatewayMessage message = eth0Request(GwFunction::GetData);
    TransferStream empty(scratch.path());
    // false selects UDP for the exchange.
    const int status = endpoint.gwSendRequest(false, Loopback, gateway.port(), message, empty);
    peer.join();
    EXPECT_EQ(status, 0);
    // The whole 39-byte request arrived as one datagram.
    ASSERT_EQ(got, 39);
    received.resize(39);
    EXPECT_TRUE(crcHolds(received));
}

TEST_F(GwEndpointTest, EveryStepWithoutAHopFailsWith11) {
    GatewayMessage message = eth0Request(GwFunction::GetData);
    TransferStream stream(scratch.path());
    // On a fresh endpoint the session stack is empty: sending and reading fail with InternalError,
    // while waiting and sending a status return 0 and only trace the missing hop.
    EXPECT_EQ(endpoint.gwSend(message, stream), GwStatus::InternalError);
    EXPECT_EQ(endpoint.gwRead(message, stream), GwStatus::InternalError);
    EXPECT_EQ(endpoint.waitForResponse(message), 0);
    EXPECT_EQ(endpoint.gwSendStatus(5), 0);
    GatewayMessage indirect = message;
    // A message that is not Indirect gives HeaderOutOfRange; only once Source is Indirect does the
    // empty stack give InternalError.
    EXPECT_EQ(endpoint.followRedirect(indirect), GwStatus::HeaderOutOfRange);
    indirect.Source = GwSource::Indirect;
    EXPECT_EQ(endpoint.followRedirect(indirect), GwStatus::InternalError);
    for (const char* line : {"Stack returned no hop\n", "SessionStack says it has 0 hops in it\n",
                             "Error, getHop returned NULL\n", "gwSendStatus(): 0 hops in stack\n",
                             "Error, no entries in stack\n"})
        EXPECT_NE(trace.out().find(line), std::string::npos) << line;

    std::uint8_t buffer[8];
    std::size_t count = 99;
    // count starts at 99 to show that a failed read resets it to 0.
    EXPECT_EQ(endpoint.SockRead(NoSocket, buffer, sizeof buffer, true, count),
              GwStatus::InternalError);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(endpoint.SockWrite(NoSocket, buffer, sizeof buffer, count), GwStatus::InternalError);
    // The error trace must begin with the read's message, so the read's complaint is the first
    // thing written there.
    EXPECT_EQ(trace.err().rfind("Sockfd was -1. rawBuff ", 0), 0u) << trace.err();
    EXPECT_NE(trace.err().find("sockWrite sockFd is -1, rawBuff is "), std::string::npos);
}

TEST(SessionStack, HoldsThreeHopsAndClosesEachItDrops) {
    // Handles are kept outside the stack's scope so they can be checked after the stack is
    // destroyed.
    std::vector<SocketHandle> sockets;
    {
        SessionStack stack;
        // An empty stack has no hop, and popping it returns 0.
        EXPECT_EQ(stack.getHop(), nullptr);
        EXPECT_EQ(stack.pop(), 0);
        for (int i = 0; i < 4; ++i) {
            GatewayMessage hop;
            hop.Socket = Socket::create(false);
            sockets.push_back(hop.Socket);
            // push returns the new count, 1 to 3; the fourth push returns -1 because the stack
            // holds three hops.
            EXPECT_EQ(stack.push(hop), i < 3 ? i + 1 : -1);
        }
        Socket::close(sockets[3]); // refused by the full stack, so still the caller's
        ASSERT_NE(stack.getHop(), nullptr);
        EXPECT_EQ(stack.getHop()->Socket, sockets[2]);
        // pop returns the count left and closes the top socket, leaving the lower ones open.
        EXPECT_EQ(stack.pop(), 2);
        EXPECT_FALSE(isOpen(sockets[2]));
        EXPECT_TRUE(isOpen(sockets[1]));
        EXPECT_EQ(stack.count(), 2);
    }
    // Destroying the stack closed the two hops it still held.
    EXPECT_FALSE(isOpen(sockets[0]));
    EXPECT_FALSE(isOpen(sockets[1]));
}

TEST(GwEndpointSockets, NoSocketIsLeftOpenAfterAThousandExchanges) {
    // Skipped where open descriptors cannot be counted.
    if (!descriptorsCounted()) GTEST_SKIP() << descriptorsNotCounted();
    TempDir scratch;
    TraceCapture trace;
    RecordingHandler handler;
    const std::size_t before = openDescriptors();
    {
        enum Kind {
            Success,
            GatewayStatus,
            CrcMismatch,
            HangUp,
            Refused,
            NoHandler,
            RedirectRefused,
            Silence,
            KindCount
        };
        ScopedSocket refusing = ScopedSocket::refusing();
        const Bytes data = dataMessage(GwClass::Network, bytePattern(12));
        Bytes corrupted = data;
        corrupted[40] ^= 1;
        std::vector<Kind> kinds;
        std::vector<GatewayScript> scripts;
        for (int i = 0; i < 1000; ++i) {
            // Every 100th exchange (i % 100 == 99) is Silence; the rest cycle through the seven
            // other kinds, e.g. i = 8 gives 8 % 7 = 1, GatewayStatus.
            Kind kind = i % 100 == 99 ? Silence : static_cast<Kind>(i % (KindCount - 1));
            kinds.push_back(kind);
            const GatewayStep receive = GatewayStep::receive();
            // Refused adds no script because that exchange targets the refusing socket instead of
            // the gateway.
            switch (kind) {
            case Success:
                scripts.push_back({receive, GatewayStep::send(data, {}, 0)});
                break;
            case GatewayStatus:
                scripts.push_back({receive, GatewayStep::send(statusMessage(5), {}, 0)});
                break;
            case CrcMismatch:
                // Byte 40 lies in the 12-byte payload after the 37-byte header, so the flipped bit
                // fails the CRC check.
                scripts.push_back({receive, GatewayStep::send(corrupted, {}, 0)});
                break;
            case HangUp:
                scripts.push_back({receive, GatewayStep::hangUp()});
                break;
            case NoHandler:
                scripts.push_back(
                    {receive, GatewayStep::send(dataMessage(GwClass::Modem, {}), {}, 0)});
                break;
            case RedirectRefused:
                scripts.push_back(
                    {receive,
                     GatewayStep::send(
                         redirectMessage(GwFunction::Update, Loopback, refusing.port()), {}, 0)});
                break;
            case Silence:
                // The pause of 30 outlasts the time-outs of 10 set for Silence.
                scripts.push_back({receive, GatewayStep::pause(30)});
                break;
            default:
                break;
            }
        }
        FakeGateway gateway(scripts);
        // Indexed by Kind in declaration order: success 0, the gateway's own 5, the CRC mismatch
        // 2, NoConnection for both hang-up and refused, then the missing handler, the refused
        // redirect and the timeout.
        const int expected[] = {0, 5, 2, 15, 15, 10, 14, 4};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            // A new endpoint per exchange, so any socket or temporary file one fails to release
            // shows in the counts after the loop.
            GwEndpoint endpoint;
            endpoint.setTempDirectory(scratch.path());
            endpoint.registerHandler(&handler, GwClass::Network);
            if (kinds[i] == Silence)
                endpoint.setTimeouts(10, 10);
            else
                endpoint.setTimeouts(2000, 1000);
            GatewayMessage message = eth0Request(GwFunction::GetData);
            TransferStream stream(scratch.path());
            const std::uint16_t port = kinds[i] == Refused ? refusing.port() : gateway.port();
            ASSERT_EQ(endpoint.gwSendRequest(true, Loopback, port, message, stream),
                      expected[kinds[i]])
                << "exchange " << i;
        }
        gateway.join();
    }
    // With all thousand endpoints and the gateway gone, exactly the descriptors open before must
    // remain.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(tempFilesIn(scratch.path()), 0u);
}
