/*
 * Answers discovery requests on one UDP socket of the EventLoop. receive checks each datagram and
 * queues one answer per gateway, or two when answerTwice, addressed to its sender. flush sends the
 * queue in batches of BatchSize with a BatchPause between them. A full socket leaves the rest
 * queued and POLLOUT requested, so the watch calls flush again once sending can continue.
 */
#include "DiscoveryService.h"

#include <cerrno>
#include <chrono>

#include "Report.h"
#include "platform/Socket.h"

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
    // At most 64 datagrams per wake keep one busy socket from holding the loop; the rest are read
    // on the next wake.
    for (int i = 0; i < 64; ++i) {
        std::uint8_t buffer[512];
        Endpoint sender;
        long got =
            kelmot::Socket::receiveFrom(fd, buffer, sizeof buffer, &sender.address, &sender.port);
        if (got < 0) return;
        if (!kelmot::DiscoveryDatagram::isRequest(buffer, static_cast<std::size_t>(got))) {
            report("discovery ignored " + std::to_string(got) + "-byte datagram from " +
                   sender.toString());
            continue;
        }
        if (!allowNonLoopback && !isLoopback(sender.address)) {
            report("discovery refused request from " + sender.toString() + " (not loopback)");
            continue;
        }
        // With 300 gateways and answerTwice, one request queues 600 answers, fewer if the queue
        // reaches MaxQueued; the report still counts all 600.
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
    // While a pause is pending nothing is sent; its timer clears batchTimer and resumes here. 100
    // queued answers go out as 32, 32, 32 and 4.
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
        long sent = kelmot::Socket::sendTo(fd, next.bytes.data(), next.bytes.size(),
                                           next.to.address, next.to.port);
        // A full buffer keeps the answer at the front for a later flush; any other send failure
        // drops it.
        if (sent < 0 && (wouldBlock() || kelmot::Socket::lastError() == ENOBUFS)) break;
        queue.pop_front();
    }
    loop.setEvents(fd, queue.empty() ? POLLIN : POLLIN | POLLOUT);
}

} // namespace gwemu
