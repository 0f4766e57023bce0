/*
 * Runs one exchange with a gateway over a stack of open hops. gwSendRequest opens a socket, pushes
 * it as the first hop and sends the request. waitForResponse then reads answers and dispatches
 * each by its Source: a status pops its hop, a redirect connects a further hop and forwards the
 * request there, and direct data goes to the handler registered for its class, whose reply goes
 * out on the same hop. Every wait is bounded by its own time-out or by the exchange's deadline
 * (expiresAt), and the cancel token is checked around waits and sends. `awaited` tracks which
 * request the next answer replies to, so that answer's size can be capped; hops still open at the
 * end get a final status before they close.
 */
#include "protocol/GwEndpoint.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/CancelToken.h"
#include "platform/DottedQuad.h"
#include "platform/MonotonicClock.h"
#include "platform/Socket.h"
#include "platform/Trace.h"
#include "protocol/Crc16.h"
#include "protocol/MessageCodec.h"
#include "protocol/MessageReceiver.h"

namespace kelmot {
namespace {

// Stamped into every outgoing message's ID, without its terminating zero byte.
const char endpointId[] = "gwCfgServer";

// Addresses are kept in host order; they are converted to network order only for the dotted text
// in trace lines.
std::string dotted(std::uint32_t hostOrder) {
    return inetNtoa(hostToNetwork(hostOrder));
}

void out(const char* text) {
    traceLine(TraceChannel::Out, text);
}

// Only differences between readings matter: they set expiresAt and measure what is left of it.
std::int64_t now() {
    return systemMonotonicClock().milliseconds();
}

// Our own codes never go on the wire: a gateway hears a passed deadline as a time-out.
int wireStatus(int status) {
    return status == GwStatus::DeadlinePassed ? GwStatus::Timeout : status;
}

} // namespace

GwEndpoint::GwEndpoint() {
    // Copies the 11 characters of endpointId; sizeof counts the terminating zero, which is left
    // out.
    std::memcpy(ID.data(), endpointId, sizeof endpointId - 1);
}

// One handler per class number; a later call for the same class replaces the earlier handler. A
// null handler or a class outside 0 to Count-1 changes nothing and returns DataOutOfRange.
int GwEndpoint::registerHandler(GwMsgHandler* handler, int classNumber) {
    if (!handler || classNumber < 0 || classNumber >= GwClass::Count)
        return GwStatus::DataOutOfRange;
    handlers[static_cast<std::size_t>(classNumber)] = handler;
    return GwStatus::NoError;
}

void GwEndpoint::setTimeouts(int firstMs, int laterMs) {
    // firstTimeout bounds each connect, the first read of a message and each wait for send room;
    // laterTimeout bounds the reads that follow within the same message.
    firstTimeout = firstMs;
    laterTimeout = laterMs;
}

void GwEndpoint::closeAllHops() {
    // Used before each new exchange, and when one is cancelled or runs out of time.
    while (stack.count() > 0)
        stack.pop();
}

bool GwEndpoint::cancelRequested() const {
    // Without a token nothing is ever cancelled.
    return cancel && cancel->cancelled();
}

// The time one wait may take: its own time-out, or what is left of the exchange's deadline
// when that comes first (`deadlineFirst` then tells a wait that ran out whose time it was).
int GwEndpoint::allowance(int timeoutMs, bool& deadlineFirst) const {
    // Example: a 5000 ms time-out with 3000 ms of deadline left returns 3000 and sets
    // deadlineFirst; a 2000 ms time-out returns 2000 and leaves it false.
    deadlineFirst = false;
    // expiresAt 0 means no deadline, so the time-out is returned as given.
    if (expiresAt == 0) return timeoutMs;
    // Clamped at zero: a deadline already passed yields a zero wait, never a negative one.
    const std::int64_t left = std::max<std::int64_t>(expiresAt - now(), 0);
    // A negative time-out fails this test, so under a deadline it is always cut to what is left.
    if (timeoutMs >= 0 && timeoutMs <= left) return timeoutMs;
    deadlineFirst = true;
    return static_cast<int>(left);
}

int GwEndpoint::failedWait(bool deadlineFirst) const {
    // A wait that ran out counts as DeadlinePassed only when the deadline, not the time-out,
    // bounded it.
    return deadlineFirst ? GwStatus::DeadlinePassed : GwStatus::Timeout;
}

std::int64_t GwEndpoint::answerSizeLimit() const {
    // Every answer may carry ShortAnswerSize bytes. Only a Get Data for a class that has a handler
    // adds that handler's limit, with a negative limit counted as 0; for example, a limit of 1 MiB
    // raises the cap to ShortAnswerSize plus 1 MiB.
    std::int64_t limit = ShortAnswerSize;
    if (awaited.Function != GwFunction::GetData || awaited.Class >= GwClass::Count) return limit;
    if (const GwMsgHandler* handler = handlers[awaited.Class])
        limit += std::max<std::int64_t>(handler->answerLimit(awaited), 0);
    return limit;
}

int GwEndpoint::connectHop(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
    // Bounded by the first-chunk time-out: the system's own connect time-out would add
    // about two minutes that no setting controls.
    bool deadlineFirst = false;
    const int limit = allowance(firstTimeout, deadlineFirst);
    // A deadline that has already passed returns before any connect is attempted.
    if (deadlineFirst && limit == 0) return GwStatus::DeadlinePassed;
    const int result = Socket::connectWithin(socket, address, port, limit, cancel.get());
    if (result == Socket::WaitCancelled) return GwStatus::Cancelled;
    if (result == 0) return GwStatus::NoError;
    // Only a system time-out under the deadline's bound is DeadlinePassed; every other failure
    // becomes NoConnection.
    if (deadlineFirst && Socket::isTimedOut(Socket::lastError())) return GwStatus::DeadlinePassed;
    return GwStatus::NoConnection;
}

int GwEndpoint::gwSendRequest(bool tcp, std::uint32_t address, std::uint16_t port,
                              GatewayMessage& request, TransferStream& payload) {
    // Hops left by an earlier request whose send failed belong to no exchange any more.
    closeAllHops();
    if (cancelRequested()) return GwStatus::Cancelled;
    // A deadline of NoDeadline or less leaves expiresAt at 0. Example: a 10000 ms deadline set
    // when the clock reads 5000 expires at 15000.
    expiresAt = deadline > NoDeadline ? now() + deadline : 0;
    // Lets gwRead cap the first answer by what this request asked for.
    awaited = request;
    const int status = openAndExchange(tcp, address, port, request, payload);
    // Cleared so that no wait after this exchange is bounded by its deadline.
    expiresAt = 0;
    return status;
}

int GwEndpoint::openAndExchange(bool tcp, std::uint32_t address, std::uint16_t port,
                                GatewayMessage& request, TransferStream& payload) {
    SocketHandle socket = Socket::create(tcp);
    // Nothing is pushed on failure, so there is no hop to send a status to.
    if (socket == NoSocket) {
        int error = Socket::lastError();
        traceFormat(TraceChannel::Err, "Error creating socket %i:%s\n", error,
                    Socket::errorText(error).c_str());
        return GwStatus::NoConnection;
    }
    const int connected = connectHop(socket, address, port);
    if (connected != GwStatus::NoError) {
        // The error is read before close, which could overwrite it; the socket is closed on every
        // failure path here.
        int error = Socket::lastError();
        Socket::close(socket);
        if (connected == GwStatus::Cancelled) return connected;
        traceFormat(TraceChannel::Err, "Error connecting to server %i:%s\n", error,
                    Socket::errorText(error).c_str());
        return connected;
    }

    // The first hop is the request itself plus the socket details, since closeAllHops left the
    // stack empty.
    GatewayMessage hop(request);
    hop.isTCP = tcp;
    hop.Address = address;
    hop.Port = port;
    hop.Socket = socket;
    hop.Status = 0;
    stack.push(hop);

    int status = gwSend(request, payload);
    // waitForResponse also sends the final status to the hops; a failed send skips both steps.
    if (status == GwStatus::NoError) status = waitForResponse(request);
    // A cancelled exchange, or one out of time, leaves nothing open, whichever step it was
    // in: a request cut off in the middle leaves no room on its hop for a status.
    if (status == GwStatus::Cancelled || status == GwStatus::DeadlinePassed) closeAllHops();
    if (status != GwStatus::NoError)
        traceFormat(TraceChannel::Out, "gwSendRequest(), status was %i, %s\n", status,
                    statusName(static_cast<unsigned int>(status)));
    return status;
}

void GwEndpoint::appendCrc(std::uint8_t* buffer, std::size_t& fill, std::int64_t accounted,
                           std::int64_t body, std::uint16_t crc) const {
    // The CRC goes out high byte first; a full buffer defers the rest to the next chunk.
    const std::uint8_t crcBytes[2] = {static_cast<std::uint8_t>(crc >> 8),
                                      static_cast<std::uint8_t>(crc)};
    while (accounted < body + 2 && fill < BufferSize) {
        // accounted - body is 0 or 1 here, since this runs only while accounted lies between body
        // and body+1.
        buffer[fill++] = crcBytes[accounted - body];
        ++accounted;
    }
}

int GwEndpoint::gwSend(GatewayMessage& message, TransferStream& payload) {
    out("gwSend");
    // Every outgoing message carries this endpoint's ID and is written to the top hop's socket.
    message.ID = ID;
    GatewayMessage* hop = stack.getHop();
    if (!hop) {
        out("Stack returned no hop");
        traceFormat(TraceChannel::Out, "SessionStack says it has %i hops in it\n", stack.count());
        return GwStatus::InternalError;
    }
    message.Socket = hop->Socket;
    dumpMessage(message, "gwSend:\"info\"");

    std::uint8_t buffer[BufferSize] = {};
    Crc16State crc;
    std::uint16_t crcValue = 0;
    std::size_t fill = 0;
    int status = encodeHeader(message, payload.size(), buffer, sizeof buffer, fill);
    if (status != GwStatus::NoError) return status;

    // body counts the header and the Size payload bytes; total adds the two CRC bytes. Example:
    // Size 10 gives body = header+10 and total = header+12, and a single pass reads the 10 bytes,
    // appends the CRC and sends it all.
    const std::int64_t body = static_cast<std::int64_t>(message.Size) + FixedHeaderLength;
    const std::int64_t total = body + 2;
    std::int64_t sent = 0;
    for (;;) {
        // Header bytes already in the buffer count through fill, so missing is the payload still
        // to be read.
        const std::int64_t missing = body - sent - static_cast<std::int64_t>(fill);
        if (fill < BufferSize && missing > 0) {
            // Never more than Size still promises, whatever the stream holds beyond it.
            const auto want = static_cast<std::int32_t>(
                std::min<std::int64_t>(missing, static_cast<std::int64_t>(BufferSize - fill)));
            fill += static_cast<std::size_t>(payload.readSome(buffer + fill, want));
        }
        // The CRC covers each chunk's bytes before CRC bytes are appended; a chunk holding only
        // the deferred low byte adds nothing to it.
        crcValue = crc16Update(buffer, fill, crc);
        const std::int64_t accounted = sent + static_cast<std::int64_t>(fill);
        if (accounted >= body) appendCrc(buffer, fill, accounted, body, crcValue);
        if (fill == 0) return GwStatus::InternalError; // the payload ran dry before Size

        std::size_t written = 0;
        status = SockWrite(message.Socket, buffer, fill, written);
        if (status != GwStatus::NoError) return status;
        sent += static_cast<std::int64_t>(written);
        // SockWrite returns success only after writing all of fill, so sent grows by whole chunks.
        if (sent >= total) return GwStatus::NoError;
        fill = 0;
        std::memset(buffer, 0, sizeof buffer);
    }
}

int GwEndpoint::gwRead(GatewayMessage& message, TransferStream& payload) {
    out("gwRead");
    GatewayMessage* hop = stack.getHop();
    if (!hop) {
        out("Error, getHop returned NULL");
        return GwStatus::InternalError;
    }
    message.Socket = hop->Socket;
    const bool stream = hop->isTCP;

    // The receiver refuses an answer larger than what the awaited request allows.
    MessageReceiver receiver(message, payload, answerSizeLimit());
    std::uint8_t buffer[BufferSize] = {};
    bool first = true;
    for (;;) {
        // On TCP, asking for no more than is owed keeps every chunk inside this message. A
        // datagram must be taken whole, or the system drops the part not asked for.
        const std::size_t want = stream ? std::min(BufferSize, receiver.bytesOwed()) : BufferSize;
        std::size_t got = 0;
        int status = SockRead(message.Socket, buffer, want, first, got);
        if (status != GwStatus::NoError) return status;
        // A read that was interrupted or told to try again yields no bytes; `first` stays true, so
        // the first-chunk time-out still applies.
        if (got == 0) continue;
        first = false;
        int result = receiver.take(buffer, got);
        // Pending means the message is not yet whole; any other result ends the read.
        if (result != MessageReceiver::Pending) return result;
    }
}

int GwEndpoint::SockRead(SocketHandle socket, std::uint8_t* buffer, std::size_t capacity,
                         bool first, std::size_t& received) {
    received = 0;
    if (socket == NoSocket || !buffer) {
        traceFormat(TraceChannel::Err, "Sockfd was %i. rawBuff %p\n",
                    // Winsock handles are wider than int, but small numbers; NoSocket shows as -1.
                    static_cast<int>(socket), static_cast<void*>(buffer));
        return GwStatus::InternalError;
    }
    bool deadlineFirst = false;
    // The first chunk of a message waits longer than the chunks that follow it.
    const int limit = allowance(first ? firstTimeout : laterTimeout, deadlineFirst);
    // Out of time even when bytes are waiting: a peer that keeps sending must not keep
    // the exchange alive past its deadline.
    if (deadlineFirst && limit == 0) return GwStatus::DeadlinePassed;
    int ready = Socket::waitReadable(socket, limit, cancel.get());
    if (ready == Socket::WaitCancelled) return GwStatus::Cancelled;
    if (ready < 0) {
        int error = Socket::lastError();
        int interrupted = Socket::interruptedError();
        traceFormat(TraceChannel::Err, "Error was %i:%s\n", error,
                    Socket::errorText(error).c_str());
        traceFormat(TraceChannel::Err, "EINTR is %i:%s\n", interrupted,
                    Socket::errorText(interrupted).c_str());
        return GwStatus::InternalError;
    }
    // A zero result means nothing arrived in time: Timeout, or DeadlinePassed when the deadline
    // bounded the wait.
    if (ready == 0) return failedWait(deadlineFirst);

    long got = Socket::receive(socket, buffer, capacity);
    if (got < 0) {
        int error = Socket::lastError();
        // Reported as success with zero bytes, so gwRead simply reads again.
        if (Socket::isTryAgain(error) || Socket::isInterrupted(error)) return GwStatus::NoError;
        traceFormat(TraceChannel::Err, "Error reading data %i: %s\n", error,
                    Socket::errorText(error).c_str());
        return GwStatus::NoConnection;
    }
    // A zero-byte receive means the peer closed the connection.
    if (got == 0) return GwStatus::NoConnection;
    received = static_cast<std::size_t>(got);
    return GwStatus::NoError;
}

int GwEndpoint::SockWrite(SocketHandle socket, const std::uint8_t* bytes, std::size_t count,
                          std::size_t& sent) {
    sent = 0;
    if (socket == NoSocket || !bytes) {
        traceFormat(TraceChannel::Err, "sockWrite sockFd is %i, rawBuff is %p\n",
                    static_cast<int>(socket), static_cast<const void*>(bytes));
        return GwStatus::InternalError;
    }
    // Most chunks fit into the connection's buffer at once: waiting first would cost a
    // system call per chunk for nothing, so the wait comes only when it is full.
    bool waited = false;
    while (sent < count) {
        // A peer that takes everything at once never makes us wait: look at the token here
        // too, or a large upload would run to its end after a cancel.
        if (cancelRequested()) return GwStatus::Cancelled;
        long done = Socket::sendNow(socket, bytes + sent, count - sent);
        if (done >= 0) {
            sent += static_cast<std::size_t>(done);
            // Progress resets the flag, so the trace line below appears only when a wait was
            // followed by no progress.
            waited = false;
            continue;
        }
        int error = Socket::lastError();
        if (!Socket::isTryAgain(error) && !Socket::isInterrupted(error)) {
            traceFormat(TraceChannel::Err, "SockWrite() Error sending data %i: %s\n", error,
                        Socket::errorText(error).c_str());
            return GwStatus::NoConnection;
        }
        if (waited)
            traceFormat(TraceChannel::Err,
                        "Got an error (%i) that we think we can handle, attempting to "
                        "continue\n",
                        error);
        bool deadlineFirst = false;
        // Each wait for send room uses the first-chunk time-out, still cut short by the deadline.
        const int limit = allowance(firstTimeout, deadlineFirst);
        if (deadlineFirst && limit == 0) return GwStatus::DeadlinePassed;
        int ready = Socket::waitWritable(socket, limit, cancel.get());
        if (ready == Socket::WaitCancelled) return GwStatus::Cancelled;
        if (ready < 0) {
            error = Socket::lastError();
            traceFormat(TraceChannel::Err, "Error was %i:%s\n", error,
                        Socket::errorText(error).c_str());
            return GwStatus::InternalError;
        }
        if (ready == 0) return failedWait(deadlineFirst);
        waited = true;
    }
    return GwStatus::NoError;
}

int GwEndpoint::processDirect(GatewayMessage& message, GatewayMessage& response,
                              TransferStream& stream, bool& goOn) {
    // goOn becomes true only when a reply was handed to gwSend, which keeps waitForResponse
    // reading.
    goOn = false;
    out("Got some direct data");
    if (message.Class >= GwClass::Count) return GwStatus::HeaderOutOfRange;
    GwMsgHandler* handler = handlers[message.Class];
    if (!handler) return GwStatus::NotAvailable;

    out("Have handler for this class");
    int status = handler->processMsg(message, response, stream);
    traceFormat(TraceChannel::Out, "Result of process was %i\n", status);
    dumpMessage(response, "processMsg:\"resInfo\"");
    // A successful reply not marked Status becomes the awaited message and goes out on the current
    // hop. A Status reply, or a failure, ends the loop, and waitForResponse sends that code as the
    // final status.
    if (status == GwStatus::NoError && response.Source != GwSource::Status) {
        goOn = true;
        awaited = response;
        return gwSend(response, stream);
    }
    traceFormat(TraceChannel::Out, "Result of process was %i\n", status);
    traceFormat(TraceChannel::Out, "Source was %i\n", response.Source);
    return status;
}

int GwEndpoint::waitForResponse(GatewayMessage& message) {
    out("waitForResponse");
    // With no hop open there is nothing to wait for.
    if (stack.count() == 0) return GwStatus::NoError;

    GatewayMessage response;
    // One temporary stream serves every answer read and every reply sent in this loop.
    TransferStream stream(tempDirectory);
    int status = GwStatus::NoError;
    bool goOn = true;
    while (goOn && stack.count() > 0 && status == GwStatus::NoError) {
        status = gwRead(message, stream);
        traceFormat(TraceChannel::Out, "num hops %i\n", stack.count());
        dumpMessage(message, "waitForResponse:\"info\"");
        if (status != GwStatus::NoError) {
            out("Read Failed");
            break;
        }
        switch (message.Source) {
        case GwSource::Status:
            traceFormat(TraceChannel::Out, "Got a status of %i, %s\n", 0, statusName(0));
            traceFormat(TraceChannel::Out, "Source was %i\n", message.Source);
            out("Popping sessionStack and setting status for transmission");
            // The peer that reported the status gets nothing back.
            stack.pop();
            message.Status = 0;
            goOn = false;
            break;
        case GwSource::Indirect:
            out("Following a redirect");
            status = followRedirect(message);
            break;
        case GwSource::Direct:
            status = processDirect(message, response, stream, goOn);
            break;
        default:
            status = GwStatus::HeaderOutOfRange;
            break;
        }
    }
    // Releases whatever the stream wrote to its temporary file.
    stream.reset();

    if (status == GwStatus::Cancelled) {
        // The user gave up on the gateway: no status goes back, the hops just close.
        closeAllHops();
        return status;
    }
    // Every remaining hop gets the final code, NoError included. After the deadline a status can
    // still go out while the connection's buffer has room, since SockWrite waits only when it is
    // full.
    gwSendStatus(status);
    if (status != GwStatus::NoError)
        traceFormat(TraceChannel::Out, "waitForResponse(), status was %i, %s\n", status,
                    statusName(static_cast<unsigned int>(status)));
    return status;
}

int GwEndpoint::followRedirect(GatewayMessage& message) {
    out(">>>>>>followRedirect ------>>>>>>>>");
    GatewayMessage hop;
    GatewayMessage forward;
    TransferStream stream(tempDirectory);

    if (message.Source != GwSource::Indirect) return GwStatus::HeaderOutOfRange;
    // The number of hops is capped by the stack's capacity; one redirect too many fails without
    // connecting.
    if (stack.count() >= SessionStack::Capacity) return GwStatus::TooManyRedirects;
    if (stack.count() == 0) {
        out("Error, no entries in stack");
        return GwStatus::InternalError;
    }
    GatewayMessage* top = stack.getHop();
    if (!top) {
        out("Error, get returned NULL from sessionStack");
        return GwStatus::InternalError;
    }

    // Flipped before the copy, so the forwarded request goes out as direct.
    message.Source = GwSource::Direct;
    forward = message;
    switch (message.Function) {
    case GwFunction::PutData:
    case GwFunction::Update:
        // The new peer is asked for the data instead; nothing travels with the request.
        forward.Function = GwFunction::GetData;
        break;
    case GwFunction::GetData: {
        // For Get Data, the class's handler builds both the forwarded request and its payload in
        // `stream`.
        if (message.Class >= GwClass::Count) return GwStatus::HeaderOutOfRange;
        GwMsgHandler* handler = handlers[message.Class];
        if (!handler) return GwStatus::NotAvailable;
        int status = handler->processMsg(message, forward, stream);
        if (status != GwStatus::NoError) return status;
        break;
    }
    default:
        return GwStatus::CannotRedirect;
    }

    // The new hop keeps the redirect's address and port, where the connection below goes.
    hop = message;
    // The new hop uses the same transport as the hop that sent the redirect.
    const bool tcp = top->isTCP;
    SocketHandle socket = Socket::create(tcp);
    if (socket == NoSocket) {
        int error = Socket::lastError();
        traceFormat(TraceChannel::Out, "Error creating socket %i: %s\n", error,
                    Socket::errorText(error).c_str());
        return GwStatus::InternalError;
    }
    const int connected = connectHop(socket, message.Address, message.Port);
    if (connected != GwStatus::NoError) {
        int error = Socket::lastError();
        Socket::close(socket);
        // Cancel and deadline pass through unchanged; every other connect failure is reported as
        // ConnectionRefused. The failed hop is never pushed.
        if (connected == GwStatus::Cancelled || connected == GwStatus::DeadlinePassed)
            return connected;
        traceFormat(TraceChannel::Out, "Error connecting %i: %s\n", error,
                    Socket::errorText(error).c_str());
        traceFormat(TraceChannel::Out, "Server was %s:%hu\n", dotted(message.Address).c_str(),
                    message.Port);
        return GwStatus::ConnectionRefused;
    }
    hop.Socket = socket;
    hop.isTCP = tcp;
    hop.Status = 0;
    stack.push(hop);
    // The new peer answers what it is asked, not what the first gateway was asked.
    awaited = forward;

    dumpMessage(forward, "forwardingTo");
    // Goes out on the new hop, now the top of the stack.
    return gwSend(forward, stream);
}

int GwEndpoint::gwSendStatus(int code) {
    // DeadlinePassed goes on the wire as Timeout.
    const int status = wireStatus(code);
    traceFormat(TraceChannel::Out, "gwSendStatus(): %i hops in stack\n", stack.count());
    if (stack.count() > 0)
        traceFormat(TraceChannel::Out, "Sending status of %i; %s\n", status,
                    statusName(static_cast<unsigned int>(status)));
    // Answers the hops from the top down until getHop finds none. A failed send is ignored, so
    // every hop is popped.
    while (GatewayMessage* hop = stack.getHop()) {
        traceFormat(TraceChannel::Out, "Sending response to %s:%hu\n", dotted(hop->Address).c_str(),
                    hop->Port);
        GatewayMessage reply(*hop);
        reply.Source = GwSource::Status;
        reply.Status = static_cast<std::uint16_t>(status);
        // The file-name field carries the status's name.
        setFileName(reply, statusName(static_cast<unsigned int>(status)));
        dumpMessage(*hop, "gwSend:\"hop\"");
        dumpMessage(reply, "gwSend:\"info\"");
        // Each status reply goes out with a fresh, empty payload.
        TransferStream empty(tempDirectory);
        gwSend(reply, empty);
        stack.pop();
    }
    return GwStatus::NoError;
}

} // namespace kelmot
