#pragma once
// The handle type of an open socket, shared by the socket layer and the records that
// carry a connection without touching it.

#include <cstdint>

namespace kelmot {

#ifdef _WIN32
/// A Winsock SOCKET (an unsigned pointer-sized value whose invalid value is all ones).
using SocketHandle = std::uintptr_t;

/// The handle of no socket (INVALID_SOCKET).
constexpr SocketHandle NoSocket = ~static_cast<std::uintptr_t>(0);
#else
/// A POSIX socket descriptor.
using SocketHandle = int;

/// The handle of no socket.
constexpr SocketHandle NoSocket = -1;
#endif

} // namespace kelmot
