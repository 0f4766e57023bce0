#include "diagnostics/DebugListenSocket.h"

#include "platform/Socket.h"

namespace kelmot {

DebugListenSocket::Result DebugListenSocket::open(std::uint16_t port, SocketHandle& socket) {
    socket = Socket::create(false);
    if (socket == NoSocket) return Result::NoSocket;
    // A second Kelmot, or any other tool listening for the same broadcasts, would otherwise
    // take the port from us or be refused it. Where the system lacks an option the port is
    // simply not shared, so a failure here is no reason to stop.
    Socket::setReuseAddress(socket, true);
    Socket::setReusePort(socket, true);
    if (Socket::bind(socket, 0, port) != 0) {
        Socket::close(socket);
        socket = NoSocket;
        return Result::BindFailed;
    }
    return Result::Opened;
}

} // namespace kelmot
