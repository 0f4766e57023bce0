#include "DiscoveryService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "Report.h"

namespace gwemu {
namespace {

// Bounds the answers held back by a full socket buffer when requests pour in.
constexpr std::size_t MaxQueued = 100000;
// Hundreds of answers sent in one burst overflow a searcher's receive buffer on loopback;
// a pause between batches lets it keep up.
constexpr int BatchSize = 32;
constexpr auto BatchPause = std::chrono::milliseconds(2);

} // namespace

DiscoveryService::DiscoveryService(EventLoop& loop,
                                   std::vector<kelmot::GatewayAnnouncement> gateways,
                                   bool answerTwice, bool allowNonLoopback)
    : loop(loop), gateways(std::move(gateways)), answerTwice(answerTwice),
      allowNonLoopback(allowNonLoopback) {}

DiscoveryService::~DiscoveryService() {
    if (batchTimer) loop.cancelTimer(batchTimer);
    if (fd >= 0) loop.unwatch(fd);
    closeFd(fd);
}

bool DiscoveryService::start(const Endpoint& at, std::string& error) {
    fd = openUdp(at, error);
    if (fd < 0) return false;
    bound = at;
    bound.port = boundPort(fd);
    loop.watch(fd, POLLIN, [this](short revents) {
        if (revents & POLLOUT) flush();
        if (revents & POLLIN) receive();
    });
    return true;
}

void DiscoveryService::receive() {
    for (int i = 0; i < 64; ++i) {
        std::uint8_t buffer[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ssize_t got =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (got < 0) return;
        Endpoint sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        if (!kelmot::DiscoveryDatagram::isRequest(buffer, static_cast<std::size_t>(got))) {
            report("discovery ignored " + std::to_string(got) + "-byte datagram from " +
                   sender.toString());
            continue;
        }
        if (!allowNonLoopback && !isLoopback(sender.address)) {
            report("discovery refused request from " + sender.toString() + " (not loopback)");
            continue;
        }
        int copies = answerTwice ? 2 : 1;
        for (const auto& gateway : gateways)
            for (int c = 0; c < copies && queue.size() < MaxQueued; ++c)
                queue.push_back(Pending{sender, kelmot::DiscoveryDatagram::answer(gateway)});
        report("discovery request from " + sender.toString() + " answered " +
               std::to_string(gateways.size() * copies) + " times");
        flush();
    }
}

void DiscoveryService::flush() {
    if (batchTimer) return;
    for (int sentNow = 0; !queue.empty(); ++sentNow) {
        if (sentNow == BatchSize) {
            batchTimer = loop.after(BatchPause, [this] {
                batchTimer = 0;
                flush();
            });
            return;
        }
        const Pending& next = queue.front();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(next.to.address);
        to.sin_port = htons(next.to.port);
        ssize_t sent = ::sendto(fd, next.bytes.data(), next.bytes.size(), 0,
                                reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS)) break;
        queue.pop_front();
    }
    loop.setEvents(fd, queue.empty() ? POLLIN : POLLIN | POLLOUT);
}

} // namespace gwemu
