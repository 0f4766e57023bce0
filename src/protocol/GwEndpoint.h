#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SocketHandle.h"
#include "protocol/GatewayMessage.h"
#include "protocol/GwMsgHandler.h"
#include "protocol/SessionStack.h"
#include "protocol/TransferStream.h"

namespace kelmot {

class CancelToken;

/// Carries out exchanges of the gateway configuration protocol: sends a request, then
/// reads and acts on the answers (data, status, redirects) until a status ends the
/// exchange, and sends that status back along every open hop. Hops still open when the
/// endpoint is destroyed are closed.
class GwEndpoint {
public:
    static constexpr int DefaultFirstTimeoutMs = 120000;
    static constexpr int DefaultLaterTimeoutMs = 15000;
    /// No bound on the whole exchange, only on each wait (the endpoint's default).
    static constexpr int NoDeadline = 0;
    static constexpr std::size_t BufferSize = 512;
    /// The largest `Size` of an answer that carries no data: a status or a redirect with
    /// the longest name.
    static constexpr std::int32_t ShortAnswerSize =
        static_cast<std::int32_t>(GatewayMessage::MaxFileName) + 1 + 6;

    GwEndpoint();
    GwEndpoint(const GwEndpoint&) = delete;
    GwEndpoint& operator=(const GwEndpoint&) = delete;

    /// Makes `handler` (not owned) process the `Direct` messages of a class 0 to 8;
    /// 7 for a missing handler or another class, else 0.
    int registerHandler(GwMsgHandler* handler, int classNumber);
    /// One whole exchange: connects (TCP when `tcp`, else UDP) to the address and port in
    /// host byte order, sends the request with its payload, handles the answers.
    int gwSendRequest(bool tcp, std::uint32_t address, std::uint16_t port, GatewayMessage& request,
                      TransferStream& payload);
    /// Sends one message with its payload, from the payload's read position, on the top hop.
    int gwSend(GatewayMessage& message, TransferStream& payload);
    /// Receives one message from the top hop into the record and the payload stream.
    int gwRead(GatewayMessage& message, TransferStream& payload);
    /// Reads and acts on incoming messages until the exchange ends; sends the final status.
    int waitForResponse(GatewayMessage& message);
    /// Opens a hop to the endpoint an `Indirect` message names and forwards the request.
    int followRedirect(GatewayMessage& message);
    /// Sends `status` on every hop, newest first, closing each; returns 0. A passed
    /// deadline goes out as a time-out, the gateway's own code for it.
    int gwSendStatus(int status);
    /// Sends all `count` bytes, each wait bounded; `sent` gets the bytes sent.
    int SockWrite(SocketHandle socket, const std::uint8_t* bytes, std::size_t count,
                  std::size_t& sent);
    /// One bounded receive of up to `capacity` bytes; `received` gets the count.
    int SockRead(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity, bool first,
                 std::size_t& received);

    /// Time-outs: for the first chunk of a message and for each send, and for later chunks.
    void setTimeouts(int firstMs, int laterMs);
    int firstTimeoutMs() const { return firstTimeout; }
    int laterTimeoutMs() const { return laterTimeout; }
    /// Bounds each whole exchange (connect, sends, every chunk, every redirect hop) to
    /// `ms` from its start (NoDeadline or less: no bound). An exchange that runs past it
    /// tells the gateway a time-out on its open hops and returns GwStatus::DeadlinePassed.
    void setDeadline(int ms) { deadline = ms; }
    int deadlineMs() const { return deadline; }
    /// Where the endpoint's own payload streams make temporary files ($TMPDIR, else /tmp,
    /// unless set).
    void setTempDirectory(const std::string& directory) { tempDirectory = directory; }
    /// Every wait of an exchange (connect, send, each chunk) also ends when `token` is
    /// cancelled: the exchange then closes its hops without sending a status back and
    /// returns GwStatus::Cancelled.
    void setCancelToken(std::shared_ptr<const CancelToken> token) { cancel = std::move(token); }

    SessionStack& sessionStack() { return stack; }
    /// The request the top hop is answering: the exchange's own on its first hop, the
    /// forwarded one on a hop a redirect opened, the response last sent when a handler
    /// goes on.
    const GatewayMessage& awaitedRequest() const { return awaited; }
    /// The largest `Size` the next answer on the top hop may announce: a short answer, plus
    /// the handler's limit for the item when the top hop awaits a Get Data.
    std::int64_t answerSizeLimit() const;
    const std::array<std::uint8_t, GatewayMessage::IdLength>& id() const { return ID; }

private:
    void closeAllHops();
    bool cancelRequested() const;
    int allowance(int timeoutMs, bool& deadlineFirst) const;
    int failedWait(bool deadlineFirst) const;
    int connectHop(SocketHandle socket, std::uint32_t address, std::uint16_t port);
    int openAndExchange(bool tcp, std::uint32_t address, std::uint16_t port,
                        GatewayMessage& request, TransferStream& payload);
    void appendCrc(std::uint8_t* buffer, std::size_t& fill, std::int64_t accounted,
                   std::int64_t body, std::uint16_t crc) const;
    int processDirect(GatewayMessage& message, GatewayMessage& response, TransferStream& stream,
                      bool& goOn);

    std::array<GwMsgHandler*, GwClass::Count> handlers{};
    SessionStack stack;
    std::array<std::uint8_t, GatewayMessage::IdLength> ID{};
    int firstTimeout = DefaultFirstTimeoutMs;
    int laterTimeout = DefaultLaterTimeoutMs;
    int deadline = NoDeadline;
    std::int64_t expiresAt = 0; ///< monotonic milliseconds; 0 while no deadline runs
    GatewayMessage awaited;
    std::string tempDirectory = defaultTemporaryDirectory();
    std::shared_ptr<const CancelToken> cancel;
};

} // namespace kelmot
