#pragma once
// The socket of the window's gateway search: sends the request and takes the answers
// that are already waiting, never blocking, so the dialog can read them tick by tick
// (GatewaySearch is the blocking search of the command-line tools).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "discovery/DiscoveryDatagram.h"
#include "model/Device.h"
#include "platform/SocketHandle.h"

namespace kelmot {

class SearchSocket {
public:
    /// Room for 300 gateways answering at once, so none is lost while answers are taken
    /// five per tick.
    static constexpr int ReceiveBufferBytes = DiscoveryDatagram::SearchReceiveBufferBytes;
    /// Receives that bring nothing are retried, but never more often than this per call.
    static constexpr int MaxEmptyReceives = 16;

    enum class OpenResult { Opened, NoSocket, BindFailed };

    SearchSocket() = default;
    ~SearchSocket() { close(); }
    SearchSocket(const SearchSocket&) = delete;
    SearchSocket& operator=(const SearchSocket&) = delete;

    /// Opens the socket when none is open: UDP, broadcast allowed, a large receive buffer,
    /// bound to any address and a port of the system's choice.
    OpenResult open();
    bool isOpen() const { return socket != NoSocket; }
    /// Sends the 8-byte request to the address and port (host byte order); on failure the
    /// socket is closed and false returned.
    bool sendRequest(std::uint32_t address, std::uint16_t port);
    /// Takes up to `limit` answers that are already waiting. A datagram shorter than an
    /// answer is dropped but counts; longer ones are read from their first 24 bytes.
    std::vector<GatewayAnnouncement> takeAnswers(std::size_t limit);
    /// Shuts the socket down and closes it.
    void close();
    /// The port the socket is bound to (0 when closed).
    std::uint16_t localPort() const;

    /// The device an answer describes: the MAC, the type of the hardware id ("unknown"
    /// when not in the table) and the answer's address as its "seek0" contact.
    static Device deviceFrom(const GatewayAnnouncement& answer);

private:
    SocketHandle socket = NoSocket;
};

} // namespace kelmot
