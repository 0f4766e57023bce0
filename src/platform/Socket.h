#pragma once
// The small socket layer over POSIX sockets or Winsock: TCP and UDP over IPv4 with bounded waits.
// Addresses and ports are in host byte order; failures return -1 (or NoSocket) and leave the reason
// in lastError().

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SocketHandle.h"

namespace kelmot {

class CancelToken;

namespace Socket {

/// What a wait returns when its cancel token was cancelled.
constexpr int WaitCancelled = -2;

/// Starts the system's socket library where it needs starting (Winsock); false when it
/// cannot be used at all. Every other function here starts it too; the window asks first so
/// that it can say so before anything else.
bool libraryReady();

/// A TCP (stream) socket when `tcp`, else a UDP (datagram) socket; NoSocket on failure.
SocketHandle create(bool tcp);
/// Connects, waiting as long as the system's own connect time-out; 0 or -1.
int connect(SocketHandle socket, std::uint32_t address, std::uint16_t port);
/// Connects within `timeoutMs` (negative: the system's own limit), ending early when
/// `cancel` (optional) is cancelled: 0 connected (the socket blocking again), -1 failure
/// (lastError() is ETIMEDOUT when the time ran out), WaitCancelled.
int connectWithin(SocketHandle socket, std::uint32_t address, std::uint16_t port, int timeoutMs,
                  const CancelToken* cancel);
/// Switches the socket to non-blocking and starts connecting: 0 when connected already,
/// -1 otherwise (lastError() is EINPROGRESS while the attempt is still under way).
int startConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port);
/// The socket's pending error (0 when none) into `error`; 0, or -1 when it cannot be read.
int pendingError(SocketHandle socket, int& error);
/// Binds to a local address (0 for any) and port (0 lets the system choose); 0 or -1.
int bind(SocketHandle socket, std::uint32_t address, std::uint16_t port);
/// Listens for TCP connections; 0 or -1.
int listen(SocketHandle socket, int backlog);
/// Takes a waiting connection; its peer's address and port go to the optional outputs.
SocketHandle accept(SocketHandle socket, std::uint32_t* address = nullptr,
                    std::uint16_t* port = nullptr);
/// The port the socket is bound to, 0 when unknown.
std::uint16_t localPort(SocketHandle socket);
/// 0 or -1.
int setNonBlocking(SocketHandle socket, bool on);
/// Allows sending to broadcast addresses; 0 or -1.
int setBroadcast(SocketHandle socket, bool on);
/// Allows binding a port that is still in TIME_WAIT or shared; 0 or -1.
int setReuseAddress(SocketHandle socket, bool on);
/// Lets several sockets bind the same address and port and all receive its broadcasts
/// (SO_REUSEPORT where the system has it); 0 or -1.
int setReusePort(SocketHandle socket, bool on);
/// Asks that every received datagram carry the interface it arrived on; 0 or -1.
int setPacketInfo(SocketHandle socket, bool on);
/// Sends each small write at once instead of gathering it with the next (TCP_NODELAY);
/// 0 or -1.
int setNoDelay(SocketHandle socket, bool on);
/// Asks for a receive queue of `bytes` (the system may grant less); 0 or -1.
int setReceiveBuffer(SocketHandle socket, int bytes);

/// Waits until the socket has bytes or a pending connection (or its peer closed):
/// 1 ready, 0 time ran out, -1 failure. An interrupted wait goes on for the time left;
/// a negative time-out waits without limit. With a `cancel` token the wait also ends,
/// returning WaitCancelled, as soon as the token is cancelled.
int waitReadable(SocketHandle socket, int timeoutMs, const CancelToken* cancel = nullptr);
/// Waits until the socket can take more bytes (or a connect finished): as waitReadable.
int waitWritable(SocketHandle socket, int timeoutMs, const CancelToken* cancel = nullptr);

/// Sends once, never raising SIGPIPE when the peer has gone; bytes sent or -1.
long send(SocketHandle socket, const void* bytes, std::size_t length);
/// Sends once without waiting: what the connection takes now, or -1 (try-again when it
/// can take nothing yet); never raises SIGPIPE.
long sendNow(SocketHandle socket, const void* bytes, std::size_t length);
/// Receives once; bytes received, 0 when the peer closed, or -1.
long receive(SocketHandle socket, void* buffer, std::size_t capacity);
/// Sends one datagram to an address and port; bytes sent or -1.
long sendTo(SocketHandle socket, const void* bytes, std::size_t length, std::uint32_t address,
            std::uint16_t port);
/// Receives one datagram; the sender goes to the optional outputs; bytes or -1.
long receiveFrom(SocketHandle socket, void* buffer, std::size_t capacity,
                 std::uint32_t* address = nullptr, std::uint16_t* port = nullptr);

/// Sends one datagram out of the interface with index `interfaceIndex` (0: wherever the
/// routes say), so a broadcast to 255.255.255.255 leaves by that interface rather than the
/// default route, and from `sourceAddress` (0: the system's choice), so one socket can
/// speak for several local addresses; bytes sent or -1.
long sendToVia(SocketHandle socket, const void* bytes, std::size_t length, std::uint32_t address,
               std::uint16_t port, unsigned interfaceIndex, std::uint32_t sourceAddress = 0);
/// Receives one datagram as receiveFrom does, and the index of the interface it arrived on
/// (0 when the socket was not asked for it with setPacketInfo) into `interfaceIndex`.
long receiveFromVia(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* address,
                    std::uint16_t* port, unsigned* interfaceIndex);

/// Stops both directions; 0 or -1.
int shutdownBoth(SocketHandle socket);
/// Releases the handle; 0 or -1.
int close(SocketHandle socket);

/// The error number of the last failed call on this thread.
int lastError();
/// The system's text for an error number.
std::string errorText(int error);
/// The error number of an interrupted call.
int interruptedError();
/// The failure only asks to try again later (a non-blocking call found nothing to do).
bool isTryAgain(int error);
/// The call was interrupted by a signal.
bool isInterrupted(int error);
/// A non-blocking connect is still under way.
bool isInProgress(int error);
/// A wait ran out of time (connectWithin's failure when its time-out passed).
bool isTimedOut(int error);

} // namespace Socket
} // namespace kelmot
