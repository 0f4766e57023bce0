#pragma once
// A discovery responder that says what the test tells it to: on 127.0.0.1 at a port of the
// system's choice, it answers every search request with its scripted announcements, true
// or not. Its thread ends by itself after its lifetime, or at once when the fixture goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "discovery/DiscoveryDatagram.h"
#include "platform/Socket.h"
#include "support/ScopedSocket.h"

namespace kelmot::e2e {

class FakeSearchResponder {
public:
    explicit FakeSearchResponder(std::vector<GatewayAnnouncement> answers,
                                 std::chrono::milliseconds lifetime = std::chrono::seconds(30))
        : answers(std::move(answers)), socket(Socket::create(false)) {
        if (!socket.valid() || Socket::bind(socket.get(), Loopback, 0) != 0) {
            socket.reset();
            return;
        }
        worker = std::thread([this, lifetime] { serve(lifetime); });
    }

    ~FakeSearchResponder() {
        stopping = true;
        if (worker.joinable()) worker.join();
    }

    FakeSearchResponder(const FakeSearchResponder&) = delete;
    FakeSearchResponder& operator=(const FakeSearchResponder&) = delete;

    bool ok() const { return socket.valid(); }
    std::uint16_t port() const { return socket.port(); }
    /// Search requests answered so far.
    int requests() const { return answered; }

private:
    void serve(std::chrono::milliseconds lifetime) {
        const auto end = std::chrono::steady_clock::now() + lifetime;
        std::uint8_t buffer[64];
        while (!stopping && std::chrono::steady_clock::now() < end) {
            if (Socket::waitReadable(socket.get(), 50) != 1) continue;
            std::uint32_t from = 0;
            std::uint16_t fromPort = 0;
            const long got =
                Socket::receiveFrom(socket.get(), buffer, sizeof buffer, &from, &fromPort);
            if (got <= 0 || !DiscoveryDatagram::isRequest(buffer, static_cast<std::size_t>(got)))
                continue;
            for (const GatewayAnnouncement& answer : answers) {
                const auto bytes = DiscoveryDatagram::answer(answer);
                Socket::sendTo(socket.get(), bytes.data(), bytes.size(), from, fromPort);
            }
            ++answered;
        }
    }

    std::vector<GatewayAnnouncement> answers;
    test::ScopedSocket socket;
    std::atomic<bool> stopping{false};
    std::atomic<int> answered{0};
    std::thread worker;
};

} // namespace kelmot::e2e
