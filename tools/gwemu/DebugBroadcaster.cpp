/*
 * Sends each gateway's debug text every interval from one nonblocking UDP socket. start opens the
 * socket and schedules tick, which builds a datagram per sender, spoils some checksums on request
 * and reschedules itself. The destructor cancels the pending tick before closing the socket, so
 * tick never runs on a destroyed object.
 */
#include "DebugBroadcaster.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Socket.h"

namespace gwemu {
namespace {

// The listener takes at most 512 bytes, checksum included.
constexpr std::size_t MaxText = 511;

} // namespace

DebugBroadcaster::DebugBroadcaster(EventLoop& loop, std::vector<Sender> senders, Endpoint to,
                                   double intervalSeconds, bool garbled)
    : loop(loop), senders(std::move(senders)), to(to), interval(intervalSeconds), garbled(garbled) {
}

DebugBroadcaster::~DebugBroadcaster() {
    if (timer) loop.cancelTimer(timer);
    closeFd(fd);
}

bool DebugBroadcaster::start(std::string& error) {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot create the debug socket: ") + std::strerror(errno);
        return false;
    }
    timer = loop.after(std::chrono::milliseconds(200), [this] { tick(); });
    return true;
}

// Cuts the text to MaxText bytes and appends the XOR of the kept bytes: "AB" gives 0x41 ^ 0x42 =
// 0x03, three bytes in all; an empty text gives the single byte 0.
std::string DebugBroadcaster::datagram(const std::string& text) {
    std::string bytes = text.substr(0, MaxText);
    std::uint8_t sum = 0;
    for (char c : bytes)
        sum ^= static_cast<std::uint8_t>(c);
    bytes.push_back(static_cast<char>(sum));
    return bytes;
}

void DebugBroadcaster::tick() {
    for (const Sender& sender : senders) {
        std::string bytes = datagram(sender.nextText());
        // sent counts over all gateways, so with exactly four gateways the same one is spoiled on
        // every tick.
        ++sent;
        // Every fourth datagram is spoiled on request, so a listener sees both kinds.
        if (garbled && sent % 4 == 0) bytes.back() = static_cast<char>(bytes.back() ^ 0x5A);
        send(sender.address, bytes);
    }
    timer = loop.after(std::chrono::duration_cast<EventLoop::Clock::duration>(
                           std::chrono::duration<double>(interval)),
                       [this] { tick(); });
}

// If sending from the chosen source fails, the datagram is sent again with no source chosen.
void DebugBroadcaster::send(std::uint32_t from, const std::string& bytes) {
    // One socket serves every gateway: the packet info picks each one's source address.
    if (kelmot::Socket::sendToVia(fd, bytes.data(), bytes.size(), to.address, to.port, 0, from) < 0)
        kelmot::Socket::sendTo(fd, bytes.data(), bytes.size(), to.address, to.port);
}

} // namespace gwemu
