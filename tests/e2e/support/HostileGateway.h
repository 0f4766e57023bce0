#pragma once
// A gateway that misbehaves on purpose: a loopback TCP listener on its own thread that
// plays one scripted sequence per connection it accepts (take the tool's request, send
// bytes, trickle them one at a time, stay silent, announce a huge answer and pour filler
// after it), or a listener that never accepts at all. Every step is bounded, and the
// thread ends by itself once its scripts are played, or at once when the fixture goes.
// A new kind of misbehaviour is one more step kind: a factory below and a case in play().

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "protocol/GatewayMessage.h"
#include "support/ScopedSocket.h"
#include "support/WireMessages.h"

namespace kelmot::e2e {

using kelmot::test::Bytes;

struct HostileStep {
    enum class Kind { Receive, Send, Trickle, Silence, Flood };
    Kind kind = Kind::Receive;
    Bytes bytes;
    int gapMs = 0;           ///< Trickle: pause after each byte; Silence: how long
    std::int64_t budget = 0; ///< Flood: filler bytes at most, after `bytes`

    /// Takes one whole message of the tool (Size + 34 bytes).
    static HostileStep receive() { return {}; }
    /// Sends the bytes as fast as the tool takes them.
    static HostileStep send(Bytes bytes) {
        HostileStep step;
        step.kind = Kind::Send;
        step.bytes = std::move(bytes);
        return step;
    }
    /// Sends one byte, pauses `gapMs`, sends the next: each byte in time for the tool's
    /// later-chunk time-out, the whole far slower than any answer should take.
    static HostileStep trickle(Bytes bytes, int gapMs) {
        HostileStep step = send(std::move(bytes));
        step.kind = Kind::Trickle;
        step.gapMs = gapMs;
        return step;
    }
    /// Keeps the connection open and sends nothing for `ms`.
    static HostileStep silence(int ms) {
        HostileStep step;
        step.kind = Kind::Silence;
        step.gapMs = ms;
        return step;
    }
    /// Sends `header` (which announces a large Size), then zero bytes until `budget` of
    /// them went out or the tool hung up.
    static HostileStep flood(Bytes header, std::int64_t budget) {
        HostileStep step = send(std::move(header));
        step.kind = Kind::Flood;
        step.budget = budget;
        return step;
    }
};

using HostileScript = std::vector<HostileStep>;

/// What happened on one connection.
struct HostileLog {
    bool accepted = false;
    std::vector<Bytes> received; ///< whole messages taken by Receive steps
    std::int64_t sent = 0;       ///< bytes the gateway got out, all steps together
    bool cutOff = false;         ///< the tool hung up while a step was still sending
    Bytes fromTool;              ///< everything else the tool sent, until it closed
    bool peerClosed = false;     ///< the tool closed the connection in the end
};

/// The header and name of a Direct Put Data answer of `classNumber` and `field` that
/// announces `size` bytes after its fixed header, of which it carries none.
inline Bytes announcedAnswer(std::uint16_t classNumber, std::uint16_t field, std::int32_t size,
                             const std::string& name = "answer") {
    kelmot::GatewayMessage message;
    message.Class = classNumber;
    message.Field = field;
    message.Function = kelmot::GwFunction::PutData;
    message.Source = kelmot::GwSource::Direct;
    message.FileName = name;
    Bytes wire = kelmot::test::frame(message);
    wire.resize(wire.size() - 2); // no CRC: the payload it promises never ends
    const auto raw = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i)
        wire[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(raw >> (24 - 8 * i));
    return wire;
}

/// The status codes among the tool's messages in a log.
inline std::vector<int> statusesToldBack(const HostileLog& log) {
    std::vector<int> codes;
    std::size_t at = 0;
    const Bytes& bytes = log.fromTool;
    while (bytes.size() - at >= 12) {
        const std::uint32_t size = (std::uint32_t(bytes[at + 8]) << 24) |
                                   (std::uint32_t(bytes[at + 9]) << 16) |
                                   (std::uint32_t(bytes[at + 10]) << 8) | bytes[at + 11];
        if (size > (1u << 20) || bytes.size() - at < size + 34) break;
        const Bytes message(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size + 34));
        const kelmot::GatewayMessage header = kelmot::test::decoded(message);
        if (header.Source == kelmot::GwSource::Status) codes.push_back(header.Status);
        at += size + 34;
    }
    return codes;
}

class HostileGateway {
public:
    /// A listener whose accept queue is full: a connect to it is never answered.
    struct NeverAccepting {};

    explicit HostileGateway(std::vector<HostileScript> scripts, int waitMs = 5000)
        : listener(kelmot::test::ScopedSocket::listening()), scripts(std::move(scripts)),
          waitMs(waitMs), logs(this->scripts.size()) {
        openStopPipe();
        thread = std::thread([this] { run(); });
    }
    explicit HostileGateway(HostileScript script, int waitMs = 5000)
        : HostileGateway(std::vector<HostileScript>{std::move(script)}, waitMs) {}
    explicit HostileGateway(NeverAccepting) : waitMs(0) {
        listener.reset(kelmot::Socket::create(true));
        if (kelmot::Socket::bind(listener.get(), kelmot::test::Loopback, 0) != 0 ||
            kelmot::Socket::listen(listener.get(), 0) != 0)
            return;
        fillAcceptQueue();
    }
    ~HostileGateway() {
        if (stopWrite >= 0) {
            const char stop = 1;
            (void)::write(stopWrite, &stop, 1);
        }
        if (thread.joinable()) thread.join();
        for (int fd : {stopRead, stopWrite})
            if (fd >= 0) ::close(fd);
    }
    HostileGateway(const HostileGateway&) = delete;
    HostileGateway& operator=(const HostileGateway&) = delete;

    std::uint16_t port() const { return kelmot::Socket::localPort(listener.get()); }
    /// Waits for every script to end (each is bounded); the logs are complete afterwards.
    const std::vector<HostileLog>& join() {
        if (thread.joinable()) thread.join();
        return logs;
    }
    const HostileLog& log(std::size_t connection = 0) { return join().at(connection); }

private:
    void openStopPipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        stopRead = ends[0];
        stopWrite = ends[1];
    }

    // Waits for `events` on `fd`, at most `ms`: 1 ready, 0 not in time, -1 stopped.
    int waitFor(int fd, short events, int ms) const {
        pollfd watched[2] = {{fd, events, 0}, {stopRead, POLLIN, 0}};
        const int ready = ::poll(watched, stopRead >= 0 ? 2 : 1, ms);
        if (ready > 0 && stopRead >= 0 && watched[1].revents != 0) return -1;
        return ready > 0 ? 1 : 0;
    }
    bool pause(int ms) const { return waitFor(-1, 0, ms) == 0; }

    // Linux keeps backlog + 1 finished connections waiting for accept and drops the SYN of
    // any further one, so the connect of the tool under test hangs until its own limit.
    void fillAcceptQueue() {
        for (int i = 0; i < 8; ++i) {
            kelmot::test::ScopedSocket filler(kelmot::Socket::create(true));
            const int started =
                kelmot::Socket::startConnect(filler.get(), kelmot::test::Loopback, port());
            const bool done = started == 0 || kelmot::Socket::waitWritable(filler.get(), 500) == 1;
            fillers.push_back(std::move(filler));
            int error = 0;
            if (!done || kelmot::Socket::pendingError(fillers.back().get(), error) != 0 ||
                error != 0)
                return; // this one already waits in vain: the queue is full
        }
    }

    void run() {
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            if (waitFor(listener.get(), POLLIN, waitMs) != 1) return;
            kelmot::test::ScopedSocket connection(kelmot::Socket::accept(listener.get()));
            if (!connection.valid()) return;
            int on = 1;
            ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::fcntl(connection.get(), F_SETFL, O_NONBLOCK);
            logs[i].accepted = true;
            if (play(connection.get(), scripts[i], logs[i])) record(connection.get(), logs[i]);
        }
    }

    // Returns whether the connection is still worth recording.
    bool play(int fd, const HostileScript& script, HostileLog& log) {
        for (const HostileStep& step : script) {
            bool goOn = true;
            switch (step.kind) {
            case HostileStep::Kind::Receive:
                goOn = receiveMessage(fd, log);
                break;
            case HostileStep::Kind::Send:
                goOn = sendAll(fd, step.bytes.data(), step.bytes.size(), log);
                break;
            case HostileStep::Kind::Trickle:
                for (std::size_t at = 0; goOn && at < step.bytes.size(); ++at)
                    goOn = sendAll(fd, &step.bytes[at], 1, log) && pause(step.gapMs);
                break;
            case HostileStep::Kind::Silence:
                goOn = pause(step.gapMs);
                break;
            case HostileStep::Kind::Flood:
                goOn = flood(fd, step, log);
                break;
            }
            if (!goOn) return !log.cutOff;
        }
        return true;
    }

    bool readExactly(int fd, std::size_t count, Bytes& into) {
        std::uint8_t buffer[4096];
        while (count > 0) {
            if (waitFor(fd, POLLIN, waitMs) != 1) return false;
            const long got = ::recv(fd, buffer, std::min(count, sizeof buffer), 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) return false;
            into.insert(into.end(), buffer, buffer + got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    bool receiveMessage(int fd, HostileLog& log) {
        Bytes message;
        if (!readExactly(fd, 12, message)) return false;
        const std::uint32_t size = (std::uint32_t(message[8]) << 24) |
                                   (std::uint32_t(message[9]) << 16) |
                                   (std::uint32_t(message[10]) << 8) | message[11];
        if (size > (1u << 24) || !readExactly(fd, size + 22, message)) return false;
        log.received.push_back(message);
        return true;
    }

    // Keeps what the tool says meanwhile, so that its status survives its hanging up.
    void drain(int fd, HostileLog& log) {
        std::uint8_t buffer[4096];
        for (;;) {
            const long got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            log.fromTool.insert(log.fromTool.end(), buffer, buffer + got);
        }
    }

    bool sendAll(int fd, const std::uint8_t* bytes, std::size_t count, HostileLog& log) {
        while (count > 0) {
            const long sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
            if (sent > 0) {
                log.sent += sent;
                bytes += sent;
                count -= static_cast<std::size_t>(sent);
                continue;
            }
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                drain(fd, log);
                log.cutOff = true;
                log.peerClosed = true;
                return false;
            }
            drain(fd, log);
            if (waitFor(fd, POLLOUT, waitMs) != 1) return false;
        }
        return true;
    }

    bool flood(int fd, const HostileStep& step, HostileLog& log) {
        if (!sendAll(fd, step.bytes.data(), step.bytes.size(), log)) return false;
        const Bytes filler(64 * 1024, 0);
        for (std::int64_t left = step.budget; left > 0;) {
            const auto chunk = static_cast<std::size_t>(
                std::min<std::int64_t>(left, static_cast<std::int64_t>(filler.size())));
            if (!sendAll(fd, filler.data(), chunk, log)) return false;
            left -= static_cast<std::int64_t>(chunk);
        }
        return true;
    }

    void record(int fd, HostileLog& log) {
        std::uint8_t buffer[4096];
        for (;;) {
            if (waitFor(fd, POLLIN, waitMs) != 1) return;
            const long got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (got <= 0) {
                log.peerClosed = true;
                return;
            }
            log.fromTool.insert(log.fromTool.end(), buffer, buffer + got);
        }
    }

    kelmot::test::ScopedSocket listener;
    std::vector<kelmot::test::ScopedSocket> fillers;
    std::vector<HostileScript> scripts;
    int waitMs;
    std::vector<HostileLog> logs;
    int stopRead = -1;
    int stopWrite = -1;
    std::thread thread;
};

} // namespace kelmot::e2e
