#pragma once
// What the emulator's services share on top of the core's socket layer: parsing
// addresses, non-blocking listeners and datagram sockets, and the loopback rule.

#include <cstdint>
#include <string>
#include <utility>

namespace gwemu {

/// An IPv4 address and port, both in host byte order.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    std::string toString() const;
};

std::string addressText(std::uint32_t hostOrder);
bool isLoopback(std::uint32_t hostOrder);

/// A non-blocking TCP socket listening on the endpoint, or -1 with `error` set.
int openTcpListener(const Endpoint& at, std::string& error);
/// A non-blocking TCP socket bound to the endpoint but not listening, so connections to
/// it are refused while the port stays reserved; -1 with `error` set on failure.
int openClosedTcpPort(const Endpoint& at, std::string& error);
/// A non-blocking UDP socket bound to the endpoint, or -1 with `error` set.
int openUdp(const Endpoint& at, std::string& error);
/// The port the socket is bound to (after binding port 0), or 0.
std::uint16_t boundPort(int fd);
/// Accepts one pending connection as a non-blocking socket, or -1; `peer` gets its address.
int acceptConnection(int listener, Endpoint& peer);

class EventLoop;

/// How long a listener rests when the process has no descriptor left for a connection.
constexpr int AcceptPauseMs = 100;

/// One listener's accepting. A process out of descriptors (EMFILE and the like) cannot take
/// the pending connection, so the listener stays readable and would make the loop spin: it
/// is left out of the loop for AcceptPauseMs instead, while everything else goes on, and
/// the shortage is reported once until a connection is accepted again.
class Acceptor {
public:
    Acceptor(EventLoop& loop, int listener, std::string service)
        : loop(loop), listener(listener), service(std::move(service)) {}
    /// The next pending connection (non-blocking), or -1 when there is none or no
    /// descriptor is left for it.
    int accept(Endpoint& peer);

private:
    EventLoop& loop;
    int listener;
    std::string service;
    bool starved = false;
};
bool setNonBlocking(int fd);
/// The last socket call found nothing to do now (or was interrupted): try again later.
bool wouldBlock();
/// Closes the fd, ignoring errors; a no-op for -1.
void closeFd(int fd);

} // namespace gwemu
