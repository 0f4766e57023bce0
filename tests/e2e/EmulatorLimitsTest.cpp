// The emulator under clients that take more than their share: out of descriptors it rests
// instead of spinning, a port holds a bounded number of connections, and a client that
// piles up bytes after its answer is cut off, while the other clients are served.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Emulator.h"
#include "support/Loopback.h"
#include "support/RawGatewayClient.h"

using namespace kelmot;
using namespace kelmot::e2e;
using Args = std::vector<std::string>;

namespace {

// CPU seconds (user and system) the process has used so far, from /proc; -1 when unknown.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    // After the name: state (field 3) ... utime (14), stime (15).
    std::istringstream fields(text.substr(nameEnd + 1));
    std::vector<std::string> values;
    for (std::string value; fields >> value;)
        values.push_back(value);
    if (values.size() < 13) return -1;
    const double ticks = std::stod(values[11]) + std::stod(values[12]);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Connections opened without waiting for them to be accepted; closed when the object goes.
class Hoard {
public:
    ~Hoard() {
        for (int fd : fds)
            ::close(fd);
    }
    void open(const Bound& at, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) return;
            sockaddr_in to = endpoint(at.address, at.port);
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
            fds.push_back(fd);
        }
    }

private:
    std::vector<int> fds;
};

// Whether the gateway at `at` answers a system status request with its data.
bool answers(const Bound& at) {
    RawGatewayClient client(at.address, at.port);
    if (!client.connected() ||
        !client.send(request(GwClass::System, GwFunction::GetData, 0, "getSysInfo")))
        return false;
    const Reply reply = client.read(5000);
    return reply.complete && reply.crcOk && reply.message.Source == GwSource::Direct;
}

// Asks again while the emulator may still be closing what the test let go of; bounded.
bool answersSoon(const Bound& at) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (answers(at)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool lineContaining(Emulator& emulator, const std::string& fragment) {
    std::string line;
    return emulator.output().waitForLine(
        [&](const std::string& l) { return l.find(fragment) != std::string::npos; }, line,
        Seconds(10));
}

const Args twoGateways = {"--gateways", "2", "--config-port", "0", "--discovery-port", "0"};

} // namespace

TEST(EmulatorLimits, OutOfDescriptorsTheEmulatorRestsInsteadOfSpinningAndThenRecovers) {
    // The shell lowers the limit and becomes the emulator, so the process id stays.
    Emulator emulator(twoGateways, {"/bin/sh", "-c", "ulimit -n 32 && exec \"$0\" \"$@\""});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const Bound first = emulator.service("config", 0);
    {
        Hoard hoard;
        hoard.open(first, 60);
        const bool reported = lineContaining(emulator, "out of descriptors");
        // A spinning loop burns about a core's worth of the wait, however loaded the machine;
        // a resting one a few milliseconds.
        const pid_t pid = emulator.output().id();
        const double before = cpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double used = cpuSeconds(pid) - before;
        ASSERT_GE(before, 0);
        EXPECT_LT(used, 0.5) << "CPU seconds used in 2 s while out of descriptors";
        EXPECT_TRUE(reported) << emulator.output().out();
    }
    EXPECT_TRUE(answersSoon(emulator.service("config", 1)));
    EXPECT_TRUE(answersSoon(first));
    EXPECT_TRUE(lineContaining(emulator, "accepting again"));
}

TEST(EmulatorLimits, AConfigPortHoldsAtMost256ConnectionsWhileTheOtherGatewaysAnswer) {
    Emulator emulator(twoGateways);
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const Bound first = emulator.service("config", 0);
    std::vector<std::unique_ptr<TcpClient>> held;
    for (int i = 0; i < 256; ++i) {
        held.push_back(std::make_unique<TcpClient>(first.address, first.port));
        ASSERT_TRUE(held.back()->connected()) << i;
    }
    TcpClient extra(first.address, first.port);
    ASSERT_TRUE(extra.connected());
    bool closed = false;
    extra.receiveAll(5000, closed);
    EXPECT_TRUE(closed) << "the connection beyond the cap is closed at once";
    EXPECT_TRUE(lineContaining(emulator, "connections open")) << emulator.output().out();
    EXPECT_TRUE(answers(emulator.service("config", 1)));

    held.resize(200);
    EXPECT_TRUE(answersSoon(first)) << "room again once connections closed";
}

TEST(EmulatorLimits, AClientPilingUpBytesAfterItsAnswerIsCutOffWhileAnotherIsServed) {
    Emulator emulator(twoGateways);
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const Bound first = emulator.service("config", 0);
    RawGatewayClient greedy(first.address, first.port);
    ASSERT_TRUE(greedy.send(request(GwClass::System, GwFunction::GetData, 0, "getSysInfo")));
    ASSERT_TRUE(greedy.read().complete);
    // Instead of its status, a message announcing a megabyte, and the start of it.
    const std::string header = std::string(8, '\0') + std::string("\x00\x10\x00\x00", 4);
    ASSERT_TRUE(greedy.sendBytes(header + std::string(60000, 'x')));

    EXPECT_TRUE(answers(first));
    EXPECT_TRUE(greedy.closedWithin(5000));
    EXPECT_TRUE(lineContaining(emulator, "announcing 1048576 bytes after the answer"))
        << emulator.output().out();
}
