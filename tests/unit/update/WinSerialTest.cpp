// The host serial port on a real pseudo-terminal: line settings, the read time-out rule,
// exclusive use, and every refusal with its diagnostic. The test holds the master side.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "platform/CancelToken.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "update/WinSerial.h"

using namespace kelmot;

namespace {

// Opens a pseudo-terminal pair: the port under test opens the slave by its path, and the test
// reads and writes the master. If openpty fails, path stays empty and the fixture's SetUp stops
// the test.
class Pty {
public:
    Pty() {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~Pty() {
        closeMaster();
        if (slave >= 0) ::close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Setting -1 keeps the destructor from closing the descriptor a second time after the hang-up
    // test has already closed it.
    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    // An ASSERT inside a void helper returns only from this helper on failure, so the calling test
    // carries on with the failure recorded.
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the port wrote, waiting at most a second for `count` bytes.
    std::string receive(std::size_t count) const {
        std::string got;
        char buffer[256];
        pollfd watched{master, POLLIN, 0};
        // The loop stops when `count` bytes have arrived, when a whole second passes with nothing
        // readable, or on a read error. Each read takes up to 256 bytes, so the result can be
        // shorter or longer than `count`.
        while (got.size() < count && ::poll(&watched, 1, 1000) > 0) {
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

    int master = -1;
    int slave = -1;
    std::string path;
};

// Timing starts when the object is constructed, so each Stopwatch is declared just before the call
// it measures.
class Stopwatch {
public:
    long elapsedMs() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    }

private:
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

// Each test gets a port aimed at the slave path at 19200 baud but not yet opened. Members are
// destroyed in reverse order, so the port goes before the pty closes its ends.
class WinSerialPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pty.path.empty()) << "no pseudo-terminal available";
        port.setPortName(pty.path);
        port.setBaudRate(BaudRate::Baud19200);
    }

    Pty pty;
    TraceCapture traces;
    WinSerial port;
};

TEST_F(WinSerialPty, OpensRaw8N1AtTheSetSpeedWithoutFlowControl) {
    ASSERT_TRUE(port.open());
    EXPECT_EQ(traces.out(), "Serial port ready for use\n");
    EXPECT_EQ(traces.err(), "");

    termios options{};
    ASSERT_EQ(tcgetattr(pty.slave, &options), 0);
    EXPECT_EQ(cfgetospeed(&options), static_cast<speed_t>(B19200));
    EXPECT_EQ(cfgetispeed(&options), static_cast<speed_t>(B19200));
    EXPECT_EQ(options.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(options.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(options.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(options.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(options.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(options.c_oflag & OPOST, 0u);
    // With VMIN and VTIME both 0, a read on the descriptor returns at once with whatever is
    // queued, so the waits timed in ReadTimeOutRule come from the port itself.
    EXPECT_EQ(options.c_cc[VMIN], 0);
    EXPECT_EQ(options.c_cc[VTIME], 0);

    EXPECT_EQ(port.write("kversion\r", 9), 9);
    EXPECT_EQ(pty.receive(9), "kversion\r");
}

TEST_F(WinSerialPty, ReadTimeOutRule) {
    ASSERT_TRUE(port.open());
    char buffer[256] = {};

    // Silent line: 10 ms per requested byte plus 50 ms.
    Stopwatch silent;
    // 20 requested bytes give 20 × 10 + 50 = 250 ms; the lower bound of 240 leaves room for timer
    // slack.
    EXPECT_EQ(port.read(buffer, 20), 0);
    EXPECT_GE(silent.elapsedMs(), 240);
    EXPECT_LT(silent.elapsedMs(), 2000);

    // A burst then silence: back 50 ms after the last byte, long before the 2.6 s limit.
    pty.send("0123456789");
    Stopwatch burst;
    // A 255-byte request allows 255 × 10 + 50 = 2600 ms, but the read ends 50 ms after the tenth
    // byte, hence the bound of at least 45 ms.
    EXPECT_EQ(port.read(buffer, 255), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_GE(burst.elapsedMs(), 45);
    EXPECT_LT(burst.elapsedMs(), 1500);

    // More waiting than asked for: the request is filled at once and the rest stays queued.
    pty.send("abcdefghijklmnopqrstuvwxyz");
    Stopwatch full;
    // 26 bytes are queued and 8 are asked for; the next read finds the remaining 18.
    EXPECT_EQ(port.read(buffer, 8), 8);
    EXPECT_EQ(std::string(buffer, 8), "abcdefgh");
    EXPECT_LT(full.elapsedMs(), 1000);
    EXPECT_EQ(port.read(buffer, 255), 18);
    EXPECT_EQ(std::string(buffer, 18), "ijklmnopqrstuvwxyz");
    EXPECT_EQ(traces.err(), "");
}

TEST_F(WinSerialPty, CancelEndsAReadAtOnceAndSilencesTheLine) {
    ASSERT_TRUE(port.open());
    CancelToken token;
    port.setCancelToken(&token);
    char buffer[4096] = {};

    // A 4095-byte read on a silent line would last 41 s; the cancel ends it.
    std::thread canceller([&token] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        token.cancel();
    });
    Stopwatch cut;
    EXPECT_EQ(port.read(buffer, 4095), 0);
    canceller.join();
    // The bound is far below the 41 s a completed time-out would take, yet loose enough for a slow
    // host.
    EXPECT_LT(cut.elapsedMs(), 10000);

    // Once cancelled, what arrives stays queued for whoever reads without the token.
    pty.send("late answer");
    // The token is still cancelled, so this read returns 0 without taking the 11 queued bytes;
    // they come out only once the token is removed.
    EXPECT_EQ(port.read(buffer, 255), 0);
    port.setCancelToken(nullptr);
    EXPECT_EQ(port.read(buffer, 255), 11);
    EXPECT_EQ(std::string(buffer, 11), "late answer");
    EXPECT_EQ(traces.err(), "");
}

TEST_F(WinSerialPty, ReadFailsWhenTheOtherEndHangsUp) {
    ASSERT_TRUE(port.open());
    ::close(pty.slave);
    pty.slave = -1;
    pty.closeMaster();
    char buffer[16];
    EXPECT_EQ(port.read(buffer, sizeof buffer), -1);
    // The diagnostic puts the system error text on a line of its own after "failed with ".
    EXPECT_EQ(traces.err(), "Error reading from port, call to ReadFile failed with \n"
                            "Input/output error\n");
}

// While the first port holds the device, a second open of the same path fails with the generic
// open diagnostic.
TEST_F(WinSerialPty, IsNotSharedWhileOpen) {
    ASSERT_TRUE(port.open());
    WinSerial second;
    second.setPortName(pty.path);
    EXPECT_FALSE(second.open());
    EXPECT_EQ(traces.err(), "Unable to open port\n");

    port.close();
    EXPECT_TRUE(second.open());
    second.close();
    EXPECT_TRUE(port.open()); // closing gave the device back for good
}

TEST_F(WinSerialPty, SpeedTheHostDoesNotKnowIsRefused) {
    // 12345 is not one of the named rates, so open fails at the options step, leaves the port
    // closed and prints nothing to out.
    port.setBaudRate(BaudRate(12345));
    EXPECT_FALSE(port.open());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(traces.err(), "Failure setting serial options\n");
    EXPECT_EQ(traces.out(), "");
}

// The expected diagnostic shows how far open got. A missing path, an empty path and a directory
// all fail to open. A plain file opens but fails at the buffer step. Read and write on the
// unopened port then fail with their own messages.
TEST(WinSerialOpen, RefusesWhatIsNotASerialPort) {
    TempDir dir;
    struct Case {
        std::string path;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"/nonexistent/ttyKelmot0", "Unable to open port\n"},
        {"", "Unable to open port\n"},
        {dir.path(), "Unable to open port\n"},
        {dir.write("notatty", "plain file"), "Failure setting serial io buffers\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TraceCapture traces;
        WinSerial port;
        port.setPortName(c.path);
        EXPECT_FALSE(port.open());
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(traces.err(), c.diagnostic);
        EXPECT_EQ(traces.out(), "");

        // Clearing between checks makes each comparison see only the diagnostic of the call just
        // made.
        traces.clear();
        char buffer[8];
        EXPECT_EQ(port.read(buffer, sizeof buffer), -1);
        EXPECT_EQ(traces.err(), "Error reading port. Port not open\n");
        traces.clear();
        EXPECT_EQ(port.write("x", 1), -1);
        EXPECT_EQ(traces.err(), "Error while writing data to port\n");
    }
}

// Destroying a port that was never opened must write nothing to either stream.
TEST(WinSerialOpen, NewPortHasDefaultsAndLeavesQuietly) {
    TraceCapture traces;
    {
        WinSerial port;
        EXPECT_EQ(port.portName(), "");
        EXPECT_EQ(port.baudRate(), BaudRate::Baud9600);
        EXPECT_FALSE(port.isOpen());
    }
    EXPECT_EQ(traces.out(), "");
    EXPECT_EQ(traces.err(), "");
}

} // namespace
