#pragma once
// A socket handle closed when the test scope ends, and a loopback listener on a free port.

#include <cstdint>

#include "platform/Socket.h"

namespace kelmot::test {

constexpr std::uint32_t Loopback = 0x7F000001;

class ScopedSocket {
public:
    explicit ScopedSocket(kelmot::SocketHandle handle = kelmot::NoSocket) : handle(handle) {}
    ~ScopedSocket() { reset(); }
    ScopedSocket(const ScopedSocket&) = delete;
    ScopedSocket& operator=(const ScopedSocket&) = delete;
    ScopedSocket(ScopedSocket&& other) noexcept : handle(other.release()) {}
    ScopedSocket& operator=(ScopedSocket&& other) noexcept {
        if (this != &other) {
            reset();
            handle = other.release();
        }
        return *this;
    }

    kelmot::SocketHandle get() const { return handle; }
    bool valid() const { return handle != kelmot::NoSocket; }
    kelmot::SocketHandle release() {
        kelmot::SocketHandle released = handle;
        handle = kelmot::NoSocket;
        return released;
    }
    void reset(kelmot::SocketHandle replacement = kelmot::NoSocket) {
        if (handle != kelmot::NoSocket) kelmot::Socket::close(handle);
        handle = replacement;
    }

    /// A TCP socket listening on 127.0.0.1 at a port the system chose.
    static ScopedSocket listening() {
        ScopedSocket socket(kelmot::Socket::create(true));
        if (!socket.valid() || kelmot::Socket::bind(socket.get(), Loopback, 0) != 0 ||
            kelmot::Socket::listen(socket.get(), 16) != 0)
            socket.reset();
        return socket;
    }

    /// A TCP socket bound to a loopback port but not listening: connecting to the port is
    /// refused for as long as it lives, and no other test can take the port meanwhile.
    static ScopedSocket refusing() {
        ScopedSocket socket(kelmot::Socket::create(true));
        if (!socket.valid() || kelmot::Socket::bind(socket.get(), Loopback, 0) != 0) socket.reset();
        return socket;
    }

    std::uint16_t port() const { return kelmot::Socket::localPort(handle); }

private:
    kelmot::SocketHandle handle;
};

} // namespace kelmot::test

using kelmot::test::Loopback;
using kelmot::test::ScopedSocket;
