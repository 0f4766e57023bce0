/*
 * Small blocking TCP and UDP sockets for tests on loopback addresses, each call bounded by a
 * time-out given in milliseconds. endpoint turns an address text and a port into an IPv4 socket
 * address for both classes. TcpClient connects in its constructor and keeps -1 as its descriptor
 * when that fails. receiveAll repeats receiveSome until the peer closes or the deadline passes.
 * UdpSocket binds in its constructor, so port() can report the port the system chose.
 */
#pragma once
// Small blocking socket clients for tests, bounded by time-outs, loopback only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kelmot::e2e {

inline sockaddr_in endpoint(const std::string& address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // htons puts the port in network byte order: 2121 (0x0849) goes on the wire as 0x08 then 0x49.
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    return to;
}

/// A TCP connection, closed when the object goes.
class TcpClient {
public:
    TcpClient(const std::string& address, int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to = endpoint(address, port);
        // After a failed connect the descriptor is closed and set to -1, so connected() reports
        // false and the destructor closes nothing twice.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return fd >= 0; }
    int handle() const { return fd; }
    // Resetting fd makes a later close() or the destructor a no-op; FtpClient closes its data
    // connection early this way to end an upload before it reads the 226 reply.
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE;
            // the loop covers partial sends.
            ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }
    /// One receive, waiting at most `timeoutMs`; "" on time-out, and `closed` set when the
    /// peer closed (or reset) the connection.
    std::string receiveSome(int timeoutMs, bool& closed) {
        closed = false;
        pollfd ready{fd, POLLIN, 0};
        // A time-out and a poll error both return "" with closed left false, so callers cannot
        // tell them apart.
        if (::poll(&ready, 1, timeoutMs) <= 0) return "";
        char buffer[65536];
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // recv gives 0 for an orderly close and a negative value for a reset or error; both count
        // as closed.
        if (got <= 0) {
            closed = true;
            return "";
        }
        return std::string(buffer, static_cast<std::size_t>(got));
    }
    /// Everything until the peer closes or `timeoutMs` pass; `closed` tells which.
    std::string receiveAll(int timeoutMs, bool& closed) {
        std::string all;
        // The deadline is fixed once, so each receiveSome only gets what is left: with 5000 ms and
        // a first chunk after 1200 ms, the next wait is about 3800 ms.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        closed = false;
        while (!closed) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            all += receiveSome(static_cast<int>(left.count()), closed);
        }
        return all;
    }

private:
    int fd = -1;
};

/// A UDP socket bound to a loopback address and a system-chosen port.
class UdpSocket {
public:
    explicit UdpSocket(const std::string& address = "127.0.0.1", int port = 0) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = endpoint(address, port);
        ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    }
    ~UdpSocket() { ::close(fd); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    int port() const {
        sockaddr_in at{};
        socklen_t length = sizeof at;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
        // With port 0 the system picked the port at bind; getsockname reads it back.
        return ntohs(at.sin_port);
    }
    void sendTo(const std::string& address, int port, const std::string& bytes) {
        sockaddr_in to = endpoint(address, port);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    /// One datagram, or false after `timeoutMs`; `from` gets the sender's address.
    bool receive(std::string& bytes, std::string& from, int timeoutMs) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0) return false;
        // A datagram longer than 2048 bytes is cut to its first 2048, and the rest is lost.
        char buffer[2048];
        sockaddr_in sender{};
        socklen_t length = sizeof sender;
        ssize_t got =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        if (got < 0) return false;
        bytes.assign(buffer, static_cast<std::size_t>(got));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &sender.sin_addr, text, sizeof text);
        from = text;
        return true;
    }

private:
    int fd = -1;
};

} // namespace kelmot::e2e
