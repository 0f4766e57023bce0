/*
 * Implements the Winsock half of the socket layer, reporting failures through WSAGetLastError and
 * waiting with select. It evens out differences from POSIX so the shared code behaves alike:
 * sockets are kept out of child processes, UDP sockets ignore connection-reset reports, send and
 * receive clamp lengths to Winsock's int, and a non-blocking send is emulated by switching the
 * socket's mode around one call. Datagrams with an interface or source address go through
 * WSASendMsg, and interface-aware receives use the WSARecvMsg extension fetched from the provider,
 * falling back to recvfrom when it cannot be had.
 */
#include "platform/Socket.h"

#include "platform/SocketInternal.h"
#include "platform/Windows_win.h"

#include <mswsock.h>

#include <cstring>

namespace kelmot {
namespace Socket {
namespace {

SOCKET raw(SocketHandle socket) {
    // SocketHandle holds a SOCKET in a pointer-sized unsigned integer, so the cast back only
    // restores the type.
    return static_cast<SOCKET>(socket);
}

// WSARecvMsg is reached through a function pointer that Winsock hands out per provider.
LPFN_WSARECVMSG recvMsgFunction(SOCKET socket) {
    LPFN_WSARECVMSG function = nullptr;
    GUID id = WSAID_WSARECVMSG;
    DWORD bytes = 0;
    // The lookup is made on every call; a failure yields nullptr, which receiveFromVia answers
    // with a plain receiveFrom.
    if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function,
                   sizeof function, &bytes, nullptr, nullptr) != 0)
        return nullptr;
    return function;
}

// One datagram's header: its peer, its bytes and room for control data.
WSAMSG datagramHeader(sockaddr_in& peer, WSABUF& part, char* control, ULONG controlSize) {
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&peer);
    message.namelen = sizeof peer;
    message.lpBuffers = &part;
    message.dwBufferCount = 1;
    message.Control.buf = control;
    message.Control.len = controlSize;
    return message;
}

} // namespace

// select() rather than WSAPoll: older WSAPoll implementations never report a refused
// non-blocking connect, while select() puts it into the exception set.
int waitOnce(SocketHandle socket, bool forWriting, SocketHandle cancelHandle, int timeoutMs) {
    fd_set readable;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    // A refused or failed connect shows in the exception set, so waiting for writing watches both;
    // either way select reports the socket ready and connectWithin then reads the pending error.
    if (forWriting) {
        FD_SET(raw(socket), &writable);
        FD_SET(raw(socket), &failed);
    } else {
        FD_SET(raw(socket), &readable);
    }
    // The cancel handle joins the read set, as the POSIX half polls it for input.
    if (cancelHandle != NoSocket) FD_SET(raw(cancelHandle), &readable);
    // Milliseconds split into seconds and microseconds: 2500 ms becomes 2 s and 500000
    // microseconds; a negative time-out passes no timeval below, so select waits without limit.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores select's first argument, so 0 is passed.
    const int ready = ::select(0, &readable, &writable, &failed, timeoutMs < 0 ? nullptr : &limit);
    if (ready <= 0) return ready < 0 ? -1 : 0;
    // As on POSIX, a readable cancel handle takes precedence over the socket being ready.
    if (cancelHandle != NoSocket && FD_ISSET(raw(cancelHandle), &readable)) return WaitCancelled;
    return 1;
}

int setOption(SocketHandle socket, int level, int option, int value) {
    return ::setsockopt(raw(socket), level, option, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0
               ? 0
               : -1;
}

void setLastError(int error) {
    ::WSASetLastError(error);
}

int timedOutError() {
    return WSAETIMEDOUT;
}

bool libraryReady() {
    return winsockReady();
}

SocketHandle create(bool tcp) {
    // Creation fails with NoSocket when Winsock cannot be started, before any socket call is made.
    if (!winsockReady()) return NoSocket;
    // WSA_FLAG_NO_HANDLE_INHERIT keeps the socket out of child processes, as SOCK_CLOEXEC.
    SOCKET made =
        ::WSASocketW(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, tcp ? IPPROTO_TCP : IPPROTO_UDP,
                     nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (made == INVALID_SOCKET) return NoSocket;
    if (!tcp) {
        // A datagram that met a closed port would otherwise fail the next receive with
        // WSAECONNRESET, which POSIX never reports on an unconnected socket.
        BOOL off = FALSE;
        DWORD bytes = 0;
        ::WSAIoctl(made, SIO_UDP_CONNRESET, &off, sizeof off, nullptr, 0, &bytes, nullptr, nullptr);
    }
    return static_cast<SocketHandle>(made);
}

int connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in target = endpoint(address, port);
    return ::connect(raw(socket), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0 ? 0
                                                                                            : -1;
}

int startConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
    if (setNonBlocking(socket, true) != 0) return -1;
    sockaddr_in target = endpoint(address, port);
    // A non-blocking connect that has not finished fails with WSAEWOULDBLOCK, which isInProgress
    // accepts, so connectWithin goes on to wait.
    if (::connect(raw(socket), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) return 0;
    return -1;
}

int pendingError(SocketHandle socket, int& error) {
    // Winsock's getsockopt takes the length as int and the value as a char pointer.
    int length = sizeof error;
    error = 0;
    return ::getsockopt(raw(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                        &length) == 0
               ? 0
               : -1;
}

int bind(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in local = endpoint(address, port);
    return ::bind(raw(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int listen(SocketHandle socket, int backlog) {
    return ::listen(raw(socket), backlog) == 0 ? 0 : -1;
}

SocketHandle accept(SocketHandle socket, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in peer{};
    int length = sizeof peer;
    SOCKET taken = ::accept(raw(socket), reinterpret_cast<sockaddr*>(&peer), &length);
    if (taken == INVALID_SOCKET) return NoSocket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(taken), HANDLE_FLAG_INHERIT, 0);
    split(peer, address, port);
    return static_cast<SocketHandle>(taken);
}

std::uint16_t localPort(SocketHandle socket) {
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(raw(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

int setNonBlocking(SocketHandle socket, bool on) {
    // FIONBIO with 1 makes the socket non-blocking and with 0 blocking again.
    u_long mode = on ? 1 : 0;
    return ::ioctlsocket(raw(socket), FIONBIO, &mode) == 0 ? 0 : -1;
}

int setReusePort(SocketHandle socket, bool on) {
    // Winsock's SO_REUSEADDR already lets several sockets share a port and its broadcasts.
    return setReuseAddress(socket, on);
}

long send(SocketHandle socket, const void* bytes, std::size_t length) {
    // Winsock takes the length as int, so one call sends at most 0x7FFFFFFF bytes; a 3 GiB buffer
    // yields a partial count, as any short send would.
    const int chunk = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    const int sent = ::send(raw(socket), static_cast<const char*>(bytes), chunk, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

long sendNow(SocketHandle socket, const void* bytes, std::size_t length) {
    // Winsock has no per-call MSG_DONTWAIT; the connected sockets this serves are blocking
    // (connectWithin leaves them so), so the switch is undone right after.
    if (setNonBlocking(socket, true) != 0) return -1;
    const long sent = send(socket, bytes, length);
    // The error is saved before switching back, since that ioctl may overwrite it, and restored so
    // that a WSAEWOULDBLOCK from the send still reaches isTryAgain.
    const int error = ::WSAGetLastError();
    setNonBlocking(socket, false);
    ::WSASetLastError(error);
    return sent;
}

long receive(SocketHandle socket, void* buffer, std::size_t capacity) {
    // Same int clamp as send: a larger buffer is filled with at most 0x7FFFFFFF bytes.
    const int room = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    const int got = ::recv(raw(socket), static_cast<char*>(buffer), room, 0);
    return got == SOCKET_ERROR ? -1 : got;
}

long sendTo(SocketHandle socket, const void* bytes, std::size_t length, std::uint32_t address,
            std::uint16_t port) {
    sockaddr_in target = endpoint(address, port);
    const int sent =
        ::sendto(raw(socket), static_cast<const char*>(bytes), static_cast<int>(length), 0,
                 reinterpret_cast<sockaddr*>(&target), sizeof target);
    return sent == SOCKET_ERROR ? -1 : sent;
}

long receiveFrom(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* address,
                 std::uint16_t* port) {
    sockaddr_in from{};
    int length = sizeof from;
    const int got = ::recvfrom(raw(socket), static_cast<char*>(buffer), static_cast<int>(capacity),
                               0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got == SOCKET_ERROR) return -1;
    split(from, address, port);
    return got;
}

long sendToVia(SocketHandle socket, const void* bytes, std::size_t length, std::uint32_t address,
               std::uint16_t port, unsigned interfaceIndex, std::uint32_t sourceAddress) {
    if (interfaceIndex == 0 && sourceAddress == 0)
        return sendTo(socket, bytes, length, address, port);
    sockaddr_in target = endpoint(address, port);
    WSABUF part{static_cast<ULONG>(length), static_cast<char*>(const_cast<void*>(bytes))};
    // Sized for one IN_PKTINFO message and zeroed so its padding holds nothing stray.
    alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSAMSG message = datagramHeader(target, part, control, sizeof control);
    WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
    IN_PKTINFO info{};
    info.ipi_ifindex = interfaceIndex;
    // Winsock names the source-address field ipi_addr; 0 leaves the choice to the system, as
    // interface index 0 leaves the interface to the routes.
    info.ipi_addr.s_addr = htonl(sourceAddress);
    std::memcpy(WSA_CMSG_DATA(header), &info, sizeof info);
    DWORD sent = 0;
    // WSASendMsg reports the count through sent and returns nonzero on failure, leaving the code
    // for lastError.
    if (::WSASendMsg(raw(socket), &message, 0, &sent, nullptr, nullptr) != 0) return -1;
    return static_cast<long>(sent);
}

long receiveFromVia(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* address,
                    std::uint16_t* port, unsigned* interfaceIndex) {
    // Cleared first so every return, the fallback and failures included, leaves 0 unless an
    // IP_PKTINFO message is found.
    if (interfaceIndex) *interfaceIndex = 0;
    LPFN_WSARECVMSG receiveMessage = recvMsgFunction(raw(socket));
    // Without the extension the datagram is still received, only without its interface.
    if (!receiveMessage) return receiveFrom(socket, buffer, capacity, address, port);
    sockaddr_in from{};
    WSABUF part{static_cast<ULONG>(capacity), static_cast<char*>(buffer)};
    alignas(WSACMSGHDR) char control[256];
    WSAMSG message = datagramHeader(from, part, control, sizeof control);
    DWORD got = 0;
    // The function returns nonzero on failure, its code left for lastError.
    if (receiveMessage(raw(socket), &message, &got, nullptr, nullptr) != 0) return -1;
    split(from, address, port);
    if (interfaceIndex) {
        // As on POSIX, the last IP_PKTINFO among the control messages sets the index.
        for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header;
             header = WSA_CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO) continue;
            IN_PKTINFO info{};
            std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
            *interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
        }
    }
    return static_cast<long>(got);
}

int shutdownBoth(SocketHandle socket) {
    return ::shutdown(raw(socket), SD_BOTH) == 0 ? 0 : -1;
}

int close(SocketHandle socket) {
    return ::closesocket(raw(socket)) == 0 ? 0 : -1;
}

int lastError() {
    return ::WSAGetLastError();
}

std::string errorText(int error) {
    return windowsErrorText(static_cast<unsigned long>(error));
}

int interruptedError() {
    return WSAEINTR;
}

bool isTryAgain(int error) {
    // Winsock reports a would-block condition only as WSAEWOULDBLOCK.
    return error == WSAEWOULDBLOCK;
}

bool isInterrupted(int error) {
    return error == WSAEINTR;
}

bool isInProgress(int error) {
    // WSAEWOULDBLOCK is included because a non-blocking Winsock connect reports its pending
    // attempt with it rather than an in-progress code.
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS || error == WSAEALREADY;
}

bool isTimedOut(int error) {
    return error == WSAETIMEDOUT;
}

} // namespace Socket
} // namespace kelmot
