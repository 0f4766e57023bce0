#pragma once
// The socket the debug listener hears gateways' debug broadcasts on.

#include <cstdint>

#include "platform/SocketHandle.h"

namespace kelmot {

class DebugListenSocket {
public:
    enum class Result { Opened, NoSocket, BindFailed };

    /// Opens a UDP socket bound to every local address and `port` (0: the system's choice),
    /// shared with the other programs that listen on the port, so each of them hears every
    /// broadcast. `socket` gets the handle when Opened and NoSocket otherwise.
    static Result open(std::uint16_t port, SocketHandle& socket);
};

} // namespace kelmot
