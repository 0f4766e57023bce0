#pragma once
// Answers the gateway search: every 8-byte datagram on the discovery socket gets one
// 24-byte answer per emulated gateway, sent back to its sender.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "Net.h"
#include "discovery/DiscoveryDatagram.h"

namespace gwemu {

class DiscoveryService {
public:
    DiscoveryService(EventLoop& loop, std::vector<kelmot::GatewayAnnouncement> gateways,
                     bool answerTwice, bool allowNonLoopback);
    ~DiscoveryService();
    DiscoveryService(const DiscoveryService&) = delete;
    DiscoveryService& operator=(const DiscoveryService&) = delete;

    /// Binds the socket; false with `error` set when that fails.
    bool start(const Endpoint& at, std::string& error);
    Endpoint boundAt() const { return bound; }

private:
    struct Pending {
        Endpoint to;
        std::array<std::uint8_t, kelmot::DiscoveryDatagram::AnswerSize> bytes;
    };
    void receive();
    void flush();

    EventLoop& loop;
    std::vector<kelmot::GatewayAnnouncement> gateways;
    bool answerTwice;
    bool allowNonLoopback;
    int fd = -1;
    Endpoint bound;
    std::deque<Pending> queue;
    std::uint64_t batchTimer = 0;
};

} // namespace gwemu
