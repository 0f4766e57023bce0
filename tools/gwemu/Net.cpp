#include "Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace gwemu {
namespace {

sockaddr_in socketAddress(const Endpoint& at) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(at.address);
    address.sin_port = htons(at.port);
    return address;
}

int failWith(int fd, const std::string& what, const Endpoint& at, std::string& error) {
    error = what + " " + at.toString() + ": " + std::strerror(errno);
    closeFd(fd);
    return -1;
}

int boundSocket(int type, const Endpoint& at, std::string& error) {
    int fd = ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return failWith(-1, "cannot create a socket for", at, error);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = socketAddress(at);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return failWith(fd, "cannot bind", at, error);
    return fd;
}

} // namespace

std::string Endpoint::toString() const {
    return addressText(address) + ":" + std::to_string(port);
}

bool parseAddress(const std::string& text, std::uint32_t& hostOrder) {
    in_addr parsed{};
    if (text.empty() || text.size() > 15 || ::inet_pton(AF_INET, text.c_str(), &parsed) != 1)
        return false;
    hostOrder = ntohl(parsed.s_addr);
    return true;
}

bool parseEndpoint(const std::string& text, Endpoint& out) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size() || text.size() - colon > 6)
        return false;
    std::uint32_t address = 0;
    if (!parseAddress(text.substr(0, colon), address)) return false;
    unsigned long port = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        port = port * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    if (port > 65535) return false;
    out.address = address;
    out.port = static_cast<std::uint16_t>(port);
    return true;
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
    int fd = boundSocket(SOCK_STREAM, at, error);
    if (fd < 0) return -1;
    if (::listen(fd, 64) != 0) return failWith(fd, "cannot listen on", at, error);
    return fd;
}

int openClosedTcpPort(const Endpoint& at, std::string& error) {
    return boundSocket(SOCK_STREAM, at, error);
}

int openUdp(const Endpoint& at, std::string& error) {
    return boundSocket(SOCK_DGRAM, at, error);
}

std::uint16_t boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

int acceptConnection(int listener, Endpoint& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return -1;
    int on = 1;
    // Drip answers rely on every small write leaving as its own segment.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    peer.address = ntohl(address.sin_addr.s_addr);
    peer.port = ntohs(address.sin_port);
    return fd;
}

bool setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL, 0);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void closeFd(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace gwemu
