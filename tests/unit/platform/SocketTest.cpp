// The socket layer on loopback: TCP and UDP exchanges, bounded waits, failures.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include <pthread.h>

#include "platform/Socket.h"
#include "support/ScopedSocket.h"

using namespace kelmot;

namespace {

// Builds a connected TCP pair on loopback. Members are initialised in declaration order, so the
// listener exists and has a port before the client connects to it. The server is accepted only
// when the connect returned 0, so a failed connect leaves `server` invalid and the tests'
// `ASSERT_TRUE(pair.server.valid())` reports it instead of using a dead socket.
struct ConnectedPair {
    ScopedSocket listener = ScopedSocket::listening();
    ScopedSocket client{Socket::create(true)};
    ScopedSocket server;

    ConnectedPair() {
        if (Socket::connect(client.get(), Loopback, listener.port()) == 0)
            server.reset(Socket::accept(listener.get()));
    }
};

// Counts SIGUSR1 deliveries. It is atomic because it is written inside a signal handler and read
// by the test afterwards.
std::atomic<int> signalsSeen{0};
void countSignal(int) {
    ++signalsSeen;
}

} // namespace

// Accept reports the peer's address and port, and the port must equal the client's own local port.
// After the client shuts down both directions, the server becomes readable and `receive` returns
// 0, the orderly-close result, rather than an error.
TEST(Socket, TcpCarriesBytesBothWaysAndReportsThePeersClose) {
    ScopedSocket listener = ScopedSocket::listening();
    ASSERT_TRUE(listener.valid());
    ASSERT_NE(listener.port(), 0);
    ScopedSocket client(Socket::create(true));
    ASSERT_EQ(Socket::connect(client.get(), Loopback, listener.port()), 0);
    std::uint32_t peerAddress = 0;
    std::uint16_t peerPort = 0;
    ScopedSocket server(Socket::accept(listener.get(), &peerAddress, &peerPort));
    ASSERT_TRUE(server.valid());
    EXPECT_EQ(peerAddress, Loopback);
    EXPECT_EQ(peerPort, client.port());

    EXPECT_EQ(Socket::send(client.get(), "ping", 4), 4);
    // Waiting first bounds the test to two seconds, so a lost byte cannot leave the following
    // `receive` blocked forever.
    ASSERT_EQ(Socket::waitReadable(server.get(), 2000), 1);
    char buffer[16] = {};
    EXPECT_EQ(Socket::receive(server.get(), buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "ping");

    EXPECT_EQ(Socket::shutdownBoth(client.get()), 0);
    ASSERT_EQ(Socket::waitReadable(server.get(), 2000), 1);
    EXPECT_EQ(Socket::receive(server.get(), buffer, sizeof buffer), 0);
}

// The client has nothing to read, so both read waits return 0: the 20 ms one after its timeout and
// the 0 ms one at once. An idle send buffer makes the 0 ms write wait return 1.
TEST(Socket, WaitsRunOutWhenNothingHappens) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.server.valid());
    EXPECT_EQ(Socket::waitReadable(pair.client.get(), 20), 0);
    EXPECT_EQ(Socket::waitReadable(pair.client.get(), 0), 0);
    EXPECT_EQ(Socket::waitWritable(pair.client.get(), 0), 1);
}

// The peer thread signals the waiting thread at about 30 ms and sends one byte at about 60 ms. The
// wait must survive the EINTR and still return 1 inside its 5000 ms limit. `signalsSeen == 1`
// proves the interruption really happened during the wait.
TEST(Socket, AnInterruptedWaitGoesOnUntilTheBytesArrive) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.server.valid());
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll fails with EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    signalsSeen = 0;

    // This is captured before the thread starts, so `pthread_kill` reaches the thread blocked in
    // `waitReadable`, not the peer thread.
    const pthread_t waiter = pthread_self();
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pthread_kill(waiter, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Socket::send(pair.server.get(), "x", 1);
    });
    const int ready = Socket::waitReadable(pair.client.get(), 5000);
    peer.join();
    // The handler is restored only after `join`, so the peer's signal is always delivered to
    // `countSignal`.
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(signalsSeen.load(), 1);
}

TEST(Socket, SendingToAClosedPeerFailsWithoutSigpipe) {
    // The default action of SIGPIPE would end this test program.
    auto previous = std::signal(SIGPIPE, SIG_DFL);
    ConnectedPair pair;
    ASSERT_TRUE(pair.server.valid());
    pair.server.reset();
    long sent = 0;
    char block[4096] = {};
    // The first sends after the peer closes can still be buffered successfully. Only after the
    // peer's reset does `send` fail, so the loop tries up to 100 times with short pauses.
    for (int attempt = 0; attempt < 100 && sent >= 0; ++attempt) {
        sent = Socket::send(pair.client.get(), block, sizeof block);
        if (sent >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The error is read right after the failing send, before `std::signal` could change it.
    const int error = Socket::lastError();
    std::signal(SIGPIPE, previous);
    EXPECT_EQ(sent, -1);
    EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << Socket::errorText(error);
}

TEST(Socket, UdpDatagramsNameTheirSender) {
    ScopedSocket receiver(Socket::create(false));
    ASSERT_EQ(Socket::bind(receiver.get(), Loopback, 0), 0);
    ScopedSocket sender(Socket::create(false));
    // Binding to address 0 and port 0 gives the sender a definite port, so the receiver's reported
    // source port can be compared with it.
    ASSERT_EQ(Socket::bind(sender.get(), 0, 0), 0);
    EXPECT_EQ(Socket::setBroadcast(sender.get(), true), 0);

    EXPECT_EQ(Socket::sendTo(sender.get(), "datagram", 8, Loopback, receiver.port()), 8);
    ASSERT_EQ(Socket::waitReadable(receiver.get(), 2000), 1);
    char buffer[32] = {};
    std::uint32_t from = 0;
    std::uint16_t fromPort = 0;
    EXPECT_EQ(Socket::receiveFrom(receiver.get(), buffer, sizeof buffer, &from, &fromPort), 8);
    EXPECT_EQ(std::string(buffer), "datagram");
    EXPECT_EQ(from, Loopback);
    EXPECT_EQ(fromPort, sender.port());
}

// `startConnect` may finish at once (0 or the final error) or report EINPROGRESS. In every case,
// writability marks completion and `pendingError` gives the outcome: ECONNREFUSED or 0.
TEST(Socket, NonBlockingConnectReportsItsOutcomeThroughThePendingError) {
    ScopedSocket refusing = ScopedSocket::refusing();
    ScopedSocket listener = ScopedSocket::listening();
    struct Case {
        const char* what;
        std::uint16_t port;
        int error;
    };
    const Case cases[] = {{"refused", refusing.port(), ECONNREFUSED},
                          {"accepted", listener.port(), 0}};
    for (const Case& c : cases) {
        ScopedSocket attempt(Socket::create(true));
        if (Socket::startConnect(attempt.get(), Loopback, c.port) != 0) {
            const int error = Socket::lastError();
            ASSERT_TRUE(error == EINPROGRESS || error == c.error) << c.what;
        }
        ASSERT_EQ(Socket::waitWritable(attempt.get(), 2000), 1) << c.what;
        int pending = -1;
        ASSERT_EQ(Socket::pendingError(attempt.get(), pending), 0) << c.what;
        EXPECT_EQ(pending, c.error) << c.what;
    }
}

TEST(Socket, ABlockingConnectToARefusingPortFails) {
    ScopedSocket refusing = ScopedSocket::refusing();
    ScopedSocket attempt(Socket::create(true));
    EXPECT_EQ(Socket::connect(attempt.get(), Loopback, refusing.port()), -1);
    EXPECT_EQ(Socket::lastError(), ECONNREFUSED);
}

// `close` on `NoSocket` must fail with -1 and leave EBADF for `lastError`.
TEST(Socket, ErrorNumbersAndTheirTexts) {
    EXPECT_EQ(Socket::errorText(ECONNREFUSED), std::strerror(ECONNREFUSED));
    EXPECT_TRUE(Socket::isTryAgain(EAGAIN));
    EXPECT_TRUE(Socket::isTryAgain(EWOULDBLOCK));
    EXPECT_FALSE(Socket::isTryAgain(EPIPE));
    EXPECT_TRUE(Socket::isInterrupted(Socket::interruptedError()));
    EXPECT_EQ(Socket::close(NoSocket), -1);
    EXPECT_EQ(Socket::lastError(), EBADF);
}
