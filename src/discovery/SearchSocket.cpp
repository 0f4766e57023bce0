/*
 * Wraps one UDP socket for a gateway search that never waits on the network. open() creates and
 * binds the socket, sendRequest() sends the request datagram, and takeAnswers() reads only the
 * datagrams already queued and decodes them into announcements. deviceFrom() then turns one
 * announcement into a Device. The handle is the only state: each method checks isOpen() first, and
 * close() or a failed send sets it back to NoSocket, so a later open() makes a fresh socket.
 */
#include "discovery/SearchSocket.h"

#include <array>

#include "model/CGNetworkSettings.h"
#include "model/NetworkSetting.h"
#include "platform/Socket.h"

namespace kelmot {

SearchSocket::OpenResult SearchSocket::open() {
    // A second call leaves the open socket as it is and still reports Opened.
    if (isOpen()) return OpenResult::Opened;
    SocketHandle created = Socket::create(false);
    if (created == NoSocket) return OpenResult::NoSocket;
    Socket::setBroadcast(created, true);
    Socket::setReceiveBuffer(created, ReceiveBufferBytes);
    // If binding fails, the new handle is shut down and closed here, so it is not kept and
    // `socket` stays NoSocket.
    if (Socket::bind(created, 0, 0) != 0) {
        Socket::shutdownBoth(created);
        Socket::close(created);
        return OpenResult::BindFailed;
    }
    // The member is set only after every step has succeeded.
    socket = created;
    return OpenResult::Opened;
}

bool SearchSocket::sendRequest(std::uint32_t address, std::uint16_t port) {
    if (!isOpen()) return false;
    const auto request = DiscoveryDatagram::request();
    // A negative result counts as failure. Closing makes isOpen() false, so later takeAnswers()
    // calls return nothing until open() is called again.
    if (Socket::sendTo(socket, request.data(), request.size(), address, port) < 0) {
        close();
        return false;
    }
    return true;
}

std::vector<GatewayAnnouncement> SearchSocket::takeAnswers(std::size_t limit) {
    std::vector<GatewayAnnouncement> answers;
    int empty = 0;
    // The loop ends at the first of these: the socket is closed, `limit` datagrams have been
    // taken, MaxEmptyReceives empty or failed receives have happened, or nothing is readable. With
    // limit 5 and three datagrams queued, it makes three receives and then stops at the
    // readability check.
    for (std::size_t taken = 0; isOpen() && taken < limit && empty < MaxEmptyReceives;) {
        if (Socket::waitReadable(socket, 0) != 1) break;
        std::array<std::uint8_t, DiscoveryDatagram::AnswerSize> buffer{};
        long received = Socket::receiveFrom(socket, buffer.data(), buffer.size());
        if (received <= 0) {
            ++empty; // an error (say, a refused earlier send) or an empty datagram
            continue;
        }
        // Every non-empty datagram counts toward `limit`, whether or not it decodes, so
        // undecodable datagrams still use up a tick's share.
        ++taken;
        GatewayAnnouncement answer;
        if (DiscoveryDatagram::decodeAnswer(buffer.data(), static_cast<std::size_t>(received),
                                            answer))
            answers.push_back(answer);
    }
    return answers;
}

void SearchSocket::close() {
    if (!isOpen()) return;
    Socket::shutdownBoth(socket);
    Socket::close(socket);
    socket = NoSocket;
}

std::uint16_t SearchSocket::localPort() const {
    return isOpen() ? Socket::localPort(socket) : 0;
}

// Each object is reset before it is filled, so a field not set here keeps its reset value. The
// address goes through its string form into the contact setting.
Device SearchSocket::deviceFrom(const GatewayAnnouncement& answer) {
    NetworkSetting contact;
    contact.networkIP.fromString(answer.address.toString());
    CGNetworkSettings network;
    network.reset();
    network.setInterface(contact);
    Device device;
    device.reset();
    device.setNetworkSettings(network);
    DeviceType type;
    type.setCode(answer.hardwareId);
    device.setType(type);
    device.setMac(answer.mac);
    return device;
}

} // namespace kelmot
