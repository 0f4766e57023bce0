#pragma once
// The handle type of an open socket, shared by the socket layer and the records that
// carry a connection without touching it.

namespace kelmot {

/// A POSIX socket descriptor.
using SocketHandle = int;

/// The handle of no socket.
constexpr SocketHandle NoSocket = -1;

} // namespace kelmot
