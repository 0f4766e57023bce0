#include "discovery/GatewaySearch.h"

#include "platform/Socket.h"

namespace kelmot {
namespace {

SocketHandle openSearchSocket() {
    SocketHandle socket = Socket::create(false);
    if (socket == NoSocket) return NoSocket;
    // A failed broadcast option only matters for a broadcast address, where sendTo says so.
    Socket::setBroadcast(socket, true);
    // Answers that arrive while the handler is busy wait in the queue; a queue of the
    // system's default size drops the answers of the last fifty of 300 gateways.
    Socket::setReceiveBuffer(socket, DiscoveryDatagram::SearchReceiveBufferBytes);
    if (Socket::bind(socket, 0, 0) != 0) {
        Socket::close(socket);
        return NoSocket;
    }
    return socket;
}

} // namespace

GatewaySearch::GatewaySearch(Ipv4Address target, std::uint16_t port,
                             std::chrono::milliseconds duration)
    : target(target), port(port), duration(duration) {}

bool GatewaySearch::accepted(const GatewayAnnouncement& gateway) {
    return gateway.hardwareId == DeviceType::DA7110 && !gateway.mac.isZero();
}

bool GatewaySearch::run(const AnswerHandler& handler, std::string& problem) const {
    SocketHandle socket = openSearchSocket();
    if (socket == NoSocket) {
        problem = "cannot open the search socket: " + Socket::errorText(Socket::lastError());
        return false;
    }
    const auto request = DiscoveryDatagram::request();
    if (Socket::sendTo(socket, request.data(), request.size(), target.hostOrder(), port) < 0) {
        problem = "cannot send the search request: " + Socket::errorText(Socket::lastError());
        Socket::close(socket);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        const int ready = Socket::waitReadable(socket, static_cast<int>(left.count()));
        if (ready < 0) break; // a socket that cannot be waited on will not recover
        if (ready == 0) continue;
        // Room beyond 24 bytes, so a longer answer is seen whole and read from its start.
        std::uint8_t buffer[512];
        std::uint32_t from = 0;
        Answer answer;
        const long got =
            Socket::receiveFrom(socket, buffer, sizeof buffer, &from, &answer.senderPort);
        if (got <= 0) continue;
        answer.bytes = buffer;
        answer.size = static_cast<std::size_t>(got);
        answer.sender = Ipv4Address::fromHostOrder(from);
        answer.decoded = DiscoveryDatagram::decodeAnswer(buffer, answer.size, answer.gateway);
        handler(answer);
    }
    Socket::close(socket);
    return true;
}

} // namespace kelmot
