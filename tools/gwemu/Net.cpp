/*
 * Wraps the kelmot Socket layer into the emulator's socket helpers. Every socket it opens or
 * accepts is close-on-exec and non-blocking, and listeners and UDP sockets also reuse addresses.
 * On failure the socket is closed and -1 is returned, with a message naming the endpoint. Acceptor
 * pauses its listener on the event loop when descriptors run out. It reports once when this starts
 * and once when accepting works again.
 */
#include "Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

#include "EventLoop.h"
#include "Report.h"
#include "platform/Socket.h"

namespace gwemu {
namespace {

namespace Socket = kelmot::Socket;

int failWith(int fd, const std::string& what, const Endpoint& at, std::string& error) {
    // The error text is taken before closeFd, so it reflects the call that failed, not the close.
    error = what + " " + at.toString() + ": " + Socket::errorText(Socket::lastError());
    closeFd(fd);
    return -1;
}

// The FTP server is a child process: it must not inherit the gateways' sockets.
void keepFromChildren(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int boundSocket(bool tcp, bool reuse, const Endpoint& at, std::string& error) {
    int fd = Socket::create(tcp);
    if (fd < 0) return failWith(-1, "cannot create a socket for", at, error);
    keepFromChildren(fd);
    if (reuse) Socket::setReuseAddress(fd, true);
    if (Socket::bind(fd, at.address, at.port) != 0) return failWith(fd, "cannot bind", at, error);
    if (Socket::setNonBlocking(fd, true) != 0) return failWith(fd, "cannot configure", at, error);
    return fd;
}

} // namespace

std::string Endpoint::toString() const {
    return addressText(address) + ":" + std::to_string(port);
}

std::string addressText(std::uint32_t hostOrder) {
    in_addr address{};
    address.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

bool isLoopback(std::uint32_t hostOrder) {
    return (hostOrder >> 24) == 127;
}

int openTcpListener(const Endpoint& at, std::string& error) {
    int fd = boundSocket(true, true, at, error);
    if (fd < 0) return -1;
    if (Socket::listen(fd, 64) != 0) return failWith(fd, "cannot listen on", at, error);
    return fd;
}

// The socket is bound but never listens, so connections are refused while the port stays taken.
int openClosedTcpPort(const Endpoint& at, std::string& error) {
    // Without address reuse, so no listener can share the port it holds.
    return boundSocket(true, false, at, error);
}

int openUdp(const Endpoint& at, std::string& error) {
    return boundSocket(false, true, at, error);
}

std::uint16_t boundPort(int fd) {
    return Socket::localPort(fd);
}

int acceptConnection(int listener, Endpoint& peer) {
    int fd = Socket::accept(listener, &peer.address, &peer.port);
    if (fd < 0) return -1;
    keepFromChildren(fd);
    Socket::setNonBlocking(fd, true);
    int on = 1;
    // Drip answers rely on every small write leaving as its own segment.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

int Acceptor::accept(Endpoint& peer) {
    const int fd = acceptConnection(listener, peer);
    if (fd >= 0) {
        // Reports only the change back from starved, not every accept.
        if (starved) report(service + " accepting again");
        starved = false;
        return fd;
    }
    const int error = Socket::lastError();
    // Only running out of descriptors or memory pauses the listener; any other failure, such as no
    // pending connection, just returns -1 with the listener still watched.
    if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return -1;
    if (!starved)
        report(service + " out of descriptors (" + Socket::errorText(error) +
               "): not accepting for " + std::to_string(AcceptPauseMs) + " ms at a time");
    starved = true;
    // Without the pause, the pending connection would keep poll() returning at once while no
    // descriptor can be had; each failed accept after the resume pauses again.
    loop.pause(listener, std::chrono::milliseconds(AcceptPauseMs));
    return -1;
}

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    // The current flags are read first so that O_NONBLOCK is added without clearing the others.
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool wouldBlock() {
    int error = Socket::lastError();
    // An interrupted call counts like EAGAIN, so callers simply try again on a later event.
    return Socket::isTryAgain(error) || Socket::isInterrupted(error);
}

void closeFd(int fd) {
    // Negative descriptors are ignored, so closing an unset -1 does nothing.
    if (fd >= 0) Socket::close(fd);
}

} // namespace gwemu
