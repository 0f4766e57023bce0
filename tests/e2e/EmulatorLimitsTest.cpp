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

TEST(EmulatorLimits, UnfinishedRequestsShareOneBudgetBeyondWhichARequestGetsStatus12) {
    // A budget of 1 MiB: two half-sent uploads of 400 kB hold most of it, a third does not
    // fit, and a small request still does.
    Args args = twoGateways;
    args.insert(args.end(), {"--request-memory", "1"});
    Emulator emulator(args);
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const std::string package(400000, 'p');
    auto upload = [&package](int slot) {
        return encodeRequest(request(GwClass::Package, GwFunction::Update,
                                     static_cast<std::uint16_t>(0x8000 + slot),
                                     "slot" + std::to_string(slot) + ".ap"),
                             package);
    };
    const Bound first = emulator.service("config", 0);
    const Bound second = emulator.service("config", 1);
    struct Sender {
        std::unique_ptr<RawGatewayClient> client;
        std::string bytes;
    };
    // Spread over both gateways: the budget is the emulator's, not one port's.
    std::vector<Sender> held;
    for (const auto& [at, slot] : {std::pair{first, 3}, std::pair{second, 4}}) {
        held.push_back({std::make_unique<RawGatewayClient>(at.address, at.port), upload(slot)});
        ASSERT_TRUE(held.back().client->sendBytes(held.back().bytes.substr(0, 200000)));
    }
    // An exchange after the halves went out: the emulator has read their headers (and
    // so holds their room) before the third announces itself.
    ASSERT_TRUE(answers(second));

    RawGatewayClient third(first.address, first.port);
    ASSERT_TRUE(third.sendBytes(upload(6).substr(0, 200000)));
    const Reply refused = third.read();
    ASSERT_TRUE(refused.complete);
    EXPECT_EQ(GwSource::Status, refused.message.Source);
    EXPECT_EQ(GwStatus::NoRoom, refused.message.Status);
    EXPECT_TRUE(third.closedWithin(5000));
    // Each held upload takes its message: 400,009 bytes announced and 34 around them.
    EXPECT_TRUE(lineContaining(emulator, "announcing 400009 bytes -> status 12 (unfinished "
                                         "requests hold 800086 of 1048576 bytes)"))
        << emulator.output().out();

    EXPECT_TRUE(answers(first)) << "a small request still fits";
    for (Sender& sender : held) {
        ASSERT_TRUE(sender.client->sendBytes(sender.bytes.substr(200000)));
        const Reply reply = sender.client->read();
        ASSERT_TRUE(reply.complete);
        EXPECT_EQ(GwSource::Status, reply.message.Source);
        EXPECT_EQ(0, reply.message.Status) << "the held uploads finish normally";
    }
    // Their room is free again: the upload that was refused now goes through.
    RawGatewayClient again(first.address, first.port);
    ASSERT_TRUE(again.sendBytes(upload(6)));
    const Reply stored = again.read();
    ASSERT_TRUE(stored.complete);
    EXPECT_EQ(0, stored.message.Status);
}
