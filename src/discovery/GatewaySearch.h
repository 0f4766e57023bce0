#pragma once
// One gateway search without a window: the discovery request sent once, then every
// datagram that comes back within a time limit, read with bounded waits.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "discovery/DiscoveryDatagram.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// Sends the discovery request to an address and port and hands back what answers.
class GatewaySearch {
public:
    /// One received datagram, its sender and, when it was long enough, what it says.
    struct Answer {
        const std::uint8_t* bytes = nullptr;
        std::size_t size = 0;
        Ipv4Address sender;
        std::uint16_t senderPort = 0;
        bool decoded = false; ///< `gateway` holds the decoded answer
        GatewayAnnouncement gateway;
    };
    using AnswerHandler = std::function<void(const Answer&)>;

    /// A search of `target` (the broadcast address unless a test points it elsewhere) on
    /// `port`, listening for `duration` after the request went out.
    GatewaySearch(Ipv4Address target, std::uint16_t port, std::chrono::milliseconds duration);

    /// Sends the request and calls `handler` for every datagram received until the time is
    /// up. False, with the failed step and the system's reason in `problem`, when the
    /// socket cannot be opened or the request cannot be sent.
    bool run(const AnswerHandler& handler, std::string& problem) const;

    /// Whether a session keeps the gateway: a DA7110 with a MAC address.
    static bool accepted(const GatewayAnnouncement& gateway);

private:
    Ipv4Address target;
    std::uint16_t port;
    std::chrono::milliseconds duration;
};

} // namespace kelmot
