/*
 * Holds the socket layer's system-independent part: conversion between host-order numbers and
 * sockaddr_in, option setters that forward to each system's setOption, and the bounded,
 * cancellable wait behind waitReadable, waitWritable and connectWithin. waitFor loops over the
 * system's single waitOnce, recomputing the time left after each interruption and, when a cancel
 * token has no handle to watch, cutting the wait into slices so the token is tested between them.
 * connectWithin starts a non-blocking connect, waits for writability, reads the socket's pending
 * error and switches the socket back to blocking.
 */
#include "platform/Socket.h"

#include "platform/CancelToken.h"
#include "platform/SocketInternal.h"

#include <chrono>

namespace kelmot {
namespace Socket {
namespace {

int setFlag(SocketHandle socket, int level, int option, bool on) {
    return setOption(socket, level, option, on ? 1 : 0);
}

} // namespace

sockaddr_in endpoint(std::uint32_t address, std::uint16_t port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Host-order values become network order here: port 8080 is stored as bytes 0x1F then 0x90,
    // and split reverses the conversion.
    target.sin_addr.s_addr = htonl(address);
    target.sin_port = htons(port);
    return target;
}

void split(const sockaddr_in& from, std::uint32_t* address, std::uint16_t* port) {
    if (address) *address = ntohl(from.sin_addr.s_addr);
    if (port) *port = ntohs(from.sin_port);
}

int waitFor(SocketHandle socket, bool forWriting, int timeoutMs, const CancelToken* cancel) {
    using Clock = std::chrono::steady_clock;
    const bool bounded = timeoutMs >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(bounded ? timeoutMs : 0);
    const SocketHandle cancelHandle = cancel ? cancel->waitHandle() : NoSocket;
    // Without a handle to watch, a token is looked at between short slices.
    const bool sliced = cancel && cancelHandle == NoSocket;
    for (;;) {
        // The token is tested before every wait, the first included, so an already cancelled token
        // returns WaitCancelled without waiting at all.
        if (cancel && cancel->cancelled()) return WaitCancelled;
        int left = -1;
        if (bounded) {
            auto rest =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            left = rest.count() > 0 ? static_cast<int>(rest.count()) : 0;
        }
        // Example: a 50 ms wait with a handle-less token waits 20, 20 and then about 10 ms,
        // testing the token before each slice; a time-out of 0 makes one immediate check and
        // returns 0.
        if (sliced && (left < 0 || left > 20)) left = 20;
        const int ready = waitOnce(socket, forWriting, cancelHandle, left);
        if (ready > 0 || ready == WaitCancelled) return ready;
        if (ready == 0) {
            if (sliced && (!bounded || Clock::now() < deadline)) continue;
            return 0;
        }
        // A signal cut the wait short: wait again for the rest of the time only.
        if (!isInterrupted(lastError())) return -1;
    }
}

int setBroadcast(SocketHandle socket, bool on) {
    return setFlag(socket, SOL_SOCKET, SO_BROADCAST, on);
}

int setReuseAddress(SocketHandle socket, bool on) {
    return setFlag(socket, SOL_SOCKET, SO_REUSEADDR, on);
}

int setPacketInfo(SocketHandle socket, bool on) {
    return setFlag(socket, IPPROTO_IP, IP_PKTINFO, on);
}

int setNoDelay(SocketHandle socket, bool on) {
    return setFlag(socket, IPPROTO_TCP, TCP_NODELAY, on);
}

int setReceiveBuffer(SocketHandle socket, int bytes) {
    return setOption(socket, SOL_SOCKET, SO_RCVBUF, bytes);
}

int waitReadable(SocketHandle socket, int timeoutMs, const CancelToken* cancel) {
    return waitFor(socket, false, timeoutMs, cancel);
}

int waitWritable(SocketHandle socket, int timeoutMs, const CancelToken* cancel) {
    return waitFor(socket, true, timeoutMs, cancel);
}

int connectWithin(SocketHandle socket, std::uint32_t address, std::uint16_t port, int timeoutMs,
                  const CancelToken* cancel) {
    if (startConnect(socket, address, port) != 0) {
        if (!isInProgress(lastError())) return -1;
        const int ready = waitFor(socket, true, timeoutMs, cancel);
        if (ready == WaitCancelled) return WaitCancelled;
        // The time-out is reported as the system's timed-out error, so callers can tell it apart
        // with isTimedOut.
        if (ready == 0) {
            setLastError(timedOutError());
            return -1;
        }
        if (ready < 0) return -1;
        int error = 0;
        // A writable socket also means a finished but failed attempt, so the pending error
        // decides; a refused connection ends here with its own code.
        if (pendingError(socket, error) != 0) return -1;
        if (error != 0) {
            setLastError(error);
            return -1;
        }
    }
    // The exchange that follows does its own bounded waits; it expects a blocking socket.
    return setNonBlocking(socket, false);
}

} // namespace Socket
} // namespace kelmot
