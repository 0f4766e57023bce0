// The debug listener's port is shared: two listeners on the debug port of one machine (a
// second Kelmot, or another tool) both hear a gateway's broadcast. It broadcasts, so it
// runs only inside network namespaces it makes; it needs root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/LaunchOptions.h"
#include "diagnostics/DebugListenSocket.h"
#include "platform/Socket.h"
#include "support/NamespacePair.h"

using namespace kelmot;
using namespace kelmot::e2e;

namespace {

constexpr std::uint32_t LinkBroadcast = 0x0A6300FF; // 10.99.0.255, the veth link's

/// A socket handle of the test, closed with the object.
struct OwnedSocket {
    SocketHandle handle = NoSocket;
    OwnedSocket() = default;
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
    ~OwnedSocket() {
        if (handle != NoSocket) Socket::close(handle);
    }
};

/// The next datagram on `socket`, or "" when none comes within five seconds.
std::string nextDatagram(SocketHandle socket) {
    if (Socket::waitReadable(socket, 5000) != 1) return {};
    char buffer[512];
    const long got = Socket::receiveFrom(socket, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

} // namespace

TEST(DebugListener, TwoListenersOnTheDebugPortBothHearOneBroadcast) {
    if (::geteuid() != 0) GTEST_SKIP() << "network namespaces need root; not run";
    NamespacePair net(NamespacePair::Layout{});
    if (!net.created())
        GTEST_SKIP() << "network namespaces are not allowed here: " << net.problem();
    ASSERT_TRUE(net.ok()) << net.problem();

    const std::uint16_t port = LaunchOptions::DefaultDebugPort;
    OwnedSocket first, second, gateway;
    {
        // The listeners' machine is A; the sockets stay in A once the thread is back.
        ThreadInNamespace inA(net.a());
        ASSERT_TRUE(inA.ok());
        ASSERT_EQ(DebugListenSocket::Result::Opened, DebugListenSocket::open(port, first.handle));
        ASSERT_EQ(DebugListenSocket::Result::Opened, DebugListenSocket::open(port, second.handle))
            << "the second listener was refused the port: "
            << Socket::errorText(Socket::lastError());
    }
    {
        // A gateway on the link, in B, broadcasts one debug datagram.
        ThreadInNamespace inB(net.b());
        ASSERT_TRUE(inB.ok());
        gateway.handle = Socket::create(false);
        ASSERT_NE(NoSocket, gateway.handle);
        ASSERT_EQ(0, Socket::setBroadcast(gateway.handle, true));
        const std::string message = "ABC\x40";
        ASSERT_EQ(
            static_cast<long>(message.size()),
            Socket::sendTo(gateway.handle, message.data(), message.size(), LinkBroadcast, port))
            << Socket::errorText(Socket::lastError());
    }
    EXPECT_EQ("ABC\x40", nextDatagram(first.handle));
    EXPECT_EQ("ABC\x40", nextDatagram(second.handle));
}

TEST(DebugListener, APortHeldByAnUnsharedSocketIsRefused) {
    // Sharing needs both sides to agree: a program that holds the port alone keeps it, and
    // the listener reports the failure instead of listening beside it.
    OwnedSocket holder, listener;
    holder.handle = Socket::create(false);
    ASSERT_EQ(0, Socket::bind(holder.handle, 0, 0));
    const std::uint16_t taken = Socket::localPort(holder.handle);
    EXPECT_EQ(DebugListenSocket::Result::BindFailed,
              DebugListenSocket::open(taken, listener.handle));
    EXPECT_EQ(NoSocket, listener.handle);
}
