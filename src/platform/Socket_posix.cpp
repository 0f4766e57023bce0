/*
 * Implements the POSIX half of the socket layer with poll, fcntl and the BSD calls, reporting
 * failures through errno, which lastError returns. Sockets are created and accepted with
 * close-on-exec, and sends pass MSG_NOSIGNAL so a vanished peer yields an error instead of
 * SIGPIPE. Interrupted calls are handled per call: accept retries, a blocking connect waits for
 * the background attempt, and startConnect reports the interruption as still in progress.
 * sendToVia and receiveFromVia carry the interface and source address in IP_PKTINFO control
 * messages.
 */
#include "platform/Socket.h"

#include "platform/SocketInternal.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kelmot {
namespace Socket {

int waitOnce(SocketHandle socket, bool forWriting, SocketHandle cancelHandle, int timeoutMs) {
    // The second entry watches the cancel handle; it is passed to poll only when count is 2, so a
    // NoSocket value there is never examined.
    pollfd watched[2] = {{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0},
                         {cancelHandle, POLLIN, 0}};
    const nfds_t count = cancelHandle != NoSocket ? 2 : 1;
    const int ready = ::poll(watched, count, timeoutMs);
    if (ready <= 0) return ready < 0 ? -1 : 0;
    // The cancel handle is tested first, so a cancel wins even when the socket became ready in the
    // same poll; any event on it, a hang-up or error included, counts.
    if (count == 2 && watched[1].revents != 0) return WaitCancelled;
    return 1;
}

int setOption(SocketHandle socket, int level, int option, int value) {
    return ::setsockopt(socket, level, option, &value, sizeof value) == 0 ? 0 : -1;
}

void setLastError(int error) {
    errno = error;
}

int timedOutError() {
    return ETIMEDOUT;
}

bool libraryReady() {
    return true;
}

SocketHandle create(bool tcp) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    int fd = ::socket(AF_INET, (tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    return fd < 0 ? NoSocket : fd;
}

int connect(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in target = endpoint(address, port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) return 0;
    if (errno != EINTR) return -1;
    // An interrupted connect goes on in the background; wait for its outcome.
    if (waitFor(socket, true, -1, nullptr) < 0) return -1;
    int error = 0;
    if (pendingError(socket, error) != 0) return -1;
    if (error == 0) return 0;
    errno = error;
    return -1;
}

int startConnect(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
    if (setNonBlocking(socket, true) != 0) return -1;
    sockaddr_in target = endpoint(address, port);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) return 0;
    // Reporting EINTR as EINPROGRESS lets connectWithin's isInProgress check treat an interrupted
    // start as an attempt still under way and wait for it.
    if (errno == EINTR) errno = EINPROGRESS;
    return -1;
}

int pendingError(SocketHandle socket, int& error) {
    socklen_t length = sizeof error;
    error = 0;
    return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? 0 : -1;
}

int bind(SocketHandle socket, std::uint32_t address, std::uint16_t port) {
    sockaddr_in local = endpoint(address, port);
    return ::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : -1;
}

int listen(SocketHandle socket, int backlog) {
    return ::listen(socket, backlog) == 0 ? 0 : -1;
}

SocketHandle accept(SocketHandle socket, std::uint32_t* address, std::uint16_t* port) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd;
    // accept4 is retried while a signal interrupts it; SOCK_CLOEXEC gives the accepted descriptor
    // the same close-on-exec flag as create.
    do {
        fd = ::accept4(socket, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return NoSocket;
    split(peer, address, port);
    return fd;
}

std::uint16_t localPort(SocketHandle socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

int setNonBlocking(SocketHandle socket, bool on) {
    int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0) return -1;
    // Only O_NONBLOCK changes; the other status flags read with F_GETFL are written back as they
    // were.
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, flags) == 0 ? 0 : -1;
}

int setReusePort(SocketHandle socket, bool on) {
#ifdef SO_REUSEPORT
    return setOption(socket, SOL_SOCKET, SO_REUSEPORT, on ? 1 : 0);
#else
    (void)socket;
    (void)on;
    // Without SO_REUSEPORT the call fails with ENOPROTOOPT, the error setsockopt gives for an
    // unknown option.
    errno = ENOPROTOOPT;
    return -1;
#endif
}

long send(SocketHandle socket, const void* bytes, std::size_t length) {
    return static_cast<long>(::send(socket, bytes, length, MSG_NOSIGNAL));
}

long sendNow(SocketHandle socket, const void* bytes, std::size_t length) {
    // MSG_DONTWAIT makes this one call non-blocking without changing the socket's mode, so an
    // unready connection fails with EAGAIN or EWOULDBLOCK.
    return static_cast<long>(::send(socket, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT));
}

long receive(SocketHandle socket, void* buffer, std::size_t capacity) {
    return static_cast<long>(::recv(socket, buffer, capacity, 0));
}

long sendTo(SocketHandle socket, const void* bytes, std::size_t length, std::uint32_t address,
            std::uint16_t port) {
    sockaddr_in target = endpoint(address, port);
    return static_cast<long>(::sendto(socket, bytes, length, MSG_NOSIGNAL,
                                      reinterpret_cast<sockaddr*>(&target), sizeof target));
}

long receiveFrom(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* address,
                 std::uint16_t* port) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    ssize_t got =
        ::recvfrom(socket, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got >= 0) split(from, address, port);
    return static_cast<long>(got);
}

namespace {

// One datagram's header: its peer, its bytes and room for control data.
msghdr datagramHeader(sockaddr_in& peer, iovec& part, unsigned char* control,
                      std::size_t controlSize) {
    msghdr message{};
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = controlSize;
    return message;
}

} // namespace

long sendToVia(SocketHandle socket, const void* bytes, std::size_t length, std::uint32_t address,
               std::uint16_t port, unsigned interfaceIndex, std::uint32_t sourceAddress) {
    // With neither an interface nor a source address, a plain sendto does, and no control message
    // is built.
    if (interfaceIndex == 0 && sourceAddress == 0)
        return sendTo(socket, bytes, length, address, port);
    sockaddr_in target = endpoint(address, port);
    iovec part{const_cast<void*>(bytes), length};
    // CMSG_SPACE sizes the buffer for exactly one in_pktinfo with its header and padding; zeroing
    // it leaves nothing stray in the padding.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message = datagramHeader(target, part, control, sizeof control);
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(interfaceIndex);
    // ipi_spec_dst is the local address the datagram is sent from; 0 leaves the choice to the
    // system, as ipi_ifindex 0 leaves the interface to the routes.
    info.ipi_spec_dst.s_addr = htonl(sourceAddress);
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    return static_cast<long>(::sendmsg(socket, &message, MSG_NOSIGNAL));
}

long receiveFromVia(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* address,
                    std::uint16_t* port, unsigned* interfaceIndex) {
    sockaddr_in from{};
    iovec part{buffer, capacity};
    // Room for IP_PKTINFO alongside other control messages the socket may deliver.
    alignas(cmsghdr) unsigned char control[256];
    msghdr message = datagramHeader(from, part, control, sizeof control);
    const ssize_t got = ::recvmsg(socket, &message, 0);
    if (got < 0) return -1;
    split(from, address, port);
    if (interfaceIndex) {
        *interfaceIndex = 0;
        // Every control message is scanned and the last IP_PKTINFO found wins; without
        // setPacketInfo none arrives and the index stays 0.
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != IPPROTO_IP || header->cmsg_type != IP_PKTINFO) continue;
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(header), sizeof info);
            *interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
        }
    }
    return static_cast<long>(got);
}

int shutdownBoth(SocketHandle socket) {
    return ::shutdown(socket, SHUT_RDWR) == 0 ? 0 : -1;
}

int close(SocketHandle socket) {
    return ::close(socket) == 0 ? 0 : -1;
}

int lastError() {
    return errno;
}

std::string errorText(int error) {
    return std::strerror(error);
}

int interruptedError() {
    return EINTR;
}

bool isTryAgain(int error) {
    // EAGAIN and EWOULDBLOCK are both compared because some systems give them different values.
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool isInterrupted(int error) {
    return error == EINTR;
}

bool isInProgress(int error) {
    // EALREADY also counts: it is what a repeated connect gives while an earlier attempt is still
    // pending.
    return error == EINPROGRESS || error == EALREADY;
}

bool isTimedOut(int error) {
    return error == ETIMEDOUT;
}

} // namespace Socket
} // namespace kelmot
