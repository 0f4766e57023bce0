#pragma once
// A gateway stand-in on 127.0.0.1: a thread that accepts one connection per script, plays
// the script's steps (receive a whole message, send bytes in chosen chunks, stay silent,
// hang up) and then records whatever the tool still sends until it closes. Every wait is
// bounded, so a test never hangs on it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Socket.h"
#include "support/ScopedSocket.h"

namespace kelmot::test {

using Bytes = std::vector<std::uint8_t>;

struct GatewayStep {
    enum class Kind { Receive, Send, Pause, HangUp };
    Kind kind = Kind::Receive;
    Bytes bytes;
    std::vector<std::size_t> chunks; // sizes of the segments; the rest goes in one
    int gapMs = 0;

    /// Reads one whole message (Size + 34 bytes).
    static GatewayStep receive() { return {}; }
    /// Sends the bytes, split into segments of the given sizes with a pause between them.
    static GatewayStep send(Bytes bytes, std::vector<std::size_t> chunks = {}, int gapMs = 3) {
        GatewayStep step;
        step.kind = Kind::Send;
        step.bytes = std::move(bytes);
        step.chunks = std::move(chunks);
        step.gapMs = gapMs;
        return step;
    }
    /// Every byte in its own segment.
    static GatewayStep drip(Bytes bytes, int gapMs = 1) {
        std::vector<std::size_t> ones(bytes.size(), 1);
        return send(std::move(bytes), std::move(ones), gapMs);
    }
    static GatewayStep pause(int ms) {
        GatewayStep step;
        step.kind = Kind::Pause;
        step.gapMs = ms;
        return step;
    }
    /// Closes the connection at once, skipping the recording of what follows.
    static GatewayStep hangUp() {
        GatewayStep step;
        step.kind = Kind::HangUp;
        return step;
    }
};

using GatewayScript = std::vector<GatewayStep>;

struct ConnectionLog {
    bool accepted = false;
    std::vector<Bytes> received; // whole messages read by Receive steps
    Bytes afterScript;           // what the tool sent once the script was played
    bool peerClosed = false;     // the tool closed the connection afterwards
};

/// Splits back-to-back messages; a trailing partial message is left in `rest`.
inline std::vector<Bytes> splitMessages(const Bytes& bytes, Bytes* rest = nullptr) {
    std::vector<Bytes> messages;
    std::size_t at = 0;
    while (bytes.size() - at >= 12) {
        std::int32_t size = static_cast<std::int32_t>(
            (std::uint32_t(bytes[at + 8]) << 24) | (std::uint32_t(bytes[at + 9]) << 16) |
            (std::uint32_t(bytes[at + 10]) << 8) | bytes[at + 11]);
        if (size < 0 || bytes.size() - at < std::size_t(size) + 34) break;
        messages.emplace_back(bytes.begin() + at, bytes.begin() + at + size + 34);
        at += std::size_t(size) + 34;
    }
    if (rest) rest->assign(bytes.begin() + at, bytes.end());
    return messages;
}

class FakeGateway {
public:
    explicit FakeGateway(std::vector<GatewayScript> scripts, int waitMs = 3000)
        : listener(ScopedSocket::listening()), listeningPort(listener.port()),
          scripts(std::move(scripts)), waitMs(waitMs), logs(this->scripts.size()) {
        thread = std::thread([this] { run(); });
    }
    explicit FakeGateway(GatewayScript script, int waitMs = 3000)
        : FakeGateway(std::vector<GatewayScript>{std::move(script)}, waitMs) {}
    ~FakeGateway() { join(); }
    FakeGateway(const FakeGateway&) = delete;
    FakeGateway& operator=(const FakeGateway&) = delete;

    std::uint16_t port() const { return listeningPort; }

    /// Waits for the scripts to end; the logs are complete afterwards.
    const std::vector<ConnectionLog>& join() {
        if (thread.joinable()) thread.join();
        return logs;
    }
    const ConnectionLog& log(std::size_t connection = 0) { return join().at(connection); }

private:
    void run() {
        for (std::size_t i = 0; i < scripts.size(); ++i) {
            if (kelmot::Socket::waitReadable(listener.get(), waitMs) != 1) return;
            ScopedSocket connection(kelmot::Socket::accept(listener.get()));
            if (!connection.valid()) return;
            kelmot::Socket::setNoDelay(connection.get(), true);
            logs[i].accepted = true;
            if (play(connection.get(), scripts[i], logs[i])) record(connection.get(), logs[i]);
        }
        listener.reset();
    }

    // Returns whether the connection is still open for recording.
    bool play(kelmot::SocketHandle connection, const GatewayScript& script, ConnectionLog& log) {
        for (const GatewayStep& step : script) {
            switch (step.kind) {
            case GatewayStep::Kind::Receive: {
                Bytes message;
                if (!readExactly(connection, 12, message)) return true;
                std::int32_t size = static_cast<std::int32_t>(
                    (std::uint32_t(message[8]) << 24) | (std::uint32_t(message[9]) << 16) |
                    (std::uint32_t(message[10]) << 8) | message[11]);
                if (size < 0 || size > (1 << 24)) return true;
                if (!readExactly(connection, std::size_t(size) + 22, message)) return true;
                log.received.push_back(message);
                break;
            }
            case GatewayStep::Kind::Send:
                sendInChunks(connection, step);
                break;
            case GatewayStep::Kind::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.gapMs));
                break;
            case GatewayStep::Kind::HangUp:
                return false;
            }
        }
        return true;
    }

    bool readExactly(kelmot::SocketHandle connection, std::size_t count, Bytes& into) {
        std::uint8_t buffer[4096];
        while (count > 0) {
            if (kelmot::Socket::waitReadable(connection, waitMs) != 1) return false;
            long got = kelmot::Socket::receive(connection, buffer, std::min(count, sizeof buffer));
            if (got <= 0) return false;
            into.insert(into.end(), buffer, buffer + got);
            count -= std::size_t(got);
        }
        return true;
    }

    void sendInChunks(kelmot::SocketHandle connection, const GatewayStep& step) {
        std::size_t at = 0;
        auto sendPiece = [&](std::size_t length) {
            length = std::min(length, step.bytes.size() - at);
            std::size_t done = 0;
            while (done < length) {
                if (kelmot::Socket::waitWritable(connection, waitMs) != 1) return;
                long sent =
                    kelmot::Socket::send(connection, step.bytes.data() + at + done, length - done);
                if (sent <= 0) return;
                done += std::size_t(sent);
            }
            at += length;
        };
        for (std::size_t chunk : step.chunks) {
            sendPiece(chunk);
            if (step.gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.gapMs));
        }
        if (at < step.bytes.size()) sendPiece(step.bytes.size() - at);
    }

    void record(kelmot::SocketHandle connection, ConnectionLog& log) {
        std::uint8_t buffer[4096];
        for (;;) {
            if (kelmot::Socket::waitReadable(connection, waitMs) != 1) return;
            long got = kelmot::Socket::receive(connection, buffer, sizeof buffer);
            if (got <= 0) {
                log.peerClosed = true;
                return;
            }
            log.afterScript.insert(log.afterScript.end(), buffer, buffer + got);
        }
    }

    ScopedSocket listener;
    std::uint16_t listeningPort;
    std::vector<GatewayScript> scripts;
    int waitMs;
    std::vector<ConnectionLog> logs;
    std::thread thread;
};

} // namespace kelmot::test

using kelmot::test::Bytes;
using kelmot::test::FakeGateway;
using kelmot::test::GatewayScript;
using kelmot::test::GatewayStep;
