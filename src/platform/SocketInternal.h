#pragma once
// What the socket layer's shared part and each system's half give each other; nothing
// outside the platform layer includes it. Both systems speak the same BSD socket words
// (sockaddr_in, SOL_SOCKET, TCP_NODELAY), so the shared part is written in them and a
// half supplies only the calls whose types, flags or error reporting differ.

#ifdef _WIN32
#include "platform/Windows_win.h"
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <cstdint>

#include "platform/Socket.h"

namespace kelmot {
namespace Socket {

// Shared.

sockaddr_in endpoint(std::uint32_t address, std::uint16_t port);
/// The address and port of `from` into the outputs that are given.
void split(const sockaddr_in& from, std::uint32_t* address, std::uint16_t* port);
/// waitWritable when `forWriting`, else waitReadable.
int waitFor(SocketHandle socket, bool forWriting, int timeoutMs, const CancelToken* cancel);

// Each system's half.

/// One wait of up to `timeoutMs` (negative: without limit) for `socket` and, unless it is
/// NoSocket, for `cancelHandle` to turn readable: 1 the socket is ready, WaitCancelled,
/// 0 the time ran out, -1 failure (lastError() says why; an interrupted wait is one).
int waitOnce(SocketHandle socket, bool forWriting, SocketHandle cancelHandle, int timeoutMs);
/// Sets an integer option at `level`; 0 or -1.
int setOption(SocketHandle socket, int level, int option, int value);
/// Makes `error` what lastError() returns next.
void setLastError(int error);
/// What lastError() returns after a connect ran out of time.
int timedOutError();

} // namespace Socket
} // namespace kelmot
