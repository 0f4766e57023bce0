// The soak run: 10,000 exchanges of the configuration client, every operation in turn,
// against one emulator whose gateways are partly healthy and partly faulty. Each exchange
// must end as its gateway's behaviour says, and neither this process nor the emulator may
// keep descriptors or memory from one exchange to the next.
//
// Long (minutes), so it runs only when KELMOT_SOAK=1 (scripts/soak sets it); otherwise it
// exits with 77, which CTest reports as skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "protocol/GwCfgCG.h"
#include "protocol/NetStatusRecord.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace std::chrono_literals;

namespace {

constexpr int WarmUpExchanges = 500;
constexpr int Exchanges = 10000;
// Every this many exchanges one goes to the silent gateway and waits out its time-out.
constexpr int SilentEvery = 250;
constexpr int SilentTimeoutMs = 300;
// Far above any healthy exchange, only there so that a hang ends the run.
constexpr int GuardTimeoutMs = 10000;
constexpr auto RunLimit = 20min;
// Resident memory may move by allocator rounding and page reuse, never by a leak of a few
// hundred bytes an exchange (which 10,000 exchanges would turn into megabytes).
constexpr long RssSlackKiB = 2048;

// One gateway of the emulator: its fault and the status every exchange with it must end
// in (a data answer that stops short is a "no connection", a chain of three redirects
// one too many), with the operations that end otherwise.
struct SoakGateway {
    std::string fault; ///< the --fault kind, empty for a healthy gateway
    int status;
    std::map<std::string, int> except = {};

    int expected(const std::string& operation) const {
        auto found = except.find(operation);
        return found == except.end() ? status : found->second;
    }
};

// A redirected update travels on as a Get Data of the same item. The gateway has no
// package slot to read back, and the tool takes no "chat.dial" data (Field 1): both
// uploads are stored on the first hop, yet the exchange ends in 10.
const std::map<std::string, int> redirectedUploads = {
    {"putModemAccounts", GwStatus::NotAvailable},
    {"putPackageFile", GwStatus::NotAvailable},
};

const std::vector<SoakGateway> site = {
    {"", GwStatus::NoError},
    {"", GwStatus::NoError},
    {"bad-crc", GwStatus::CrcMismatch},
    {"close-mid-message", GwStatus::NoConnection},
    {"status:12", GwStatus::NoRoom},
    {"redirect:2", GwStatus::NoError, redirectedUploads},
    {"redirect:3", GwStatus::TooManyRedirects},
    {"silent", GwStatus::Timeout},
};
constexpr std::size_t SilentGateway = 7;
constexpr std::uint32_t FirstGateway = 0x7F001501; // 127.0.21.1

std::string macOf(std::size_t index) {
    char text[24];
    std::snprintf(text, sizeof text, "00:90:E8:00:00:%02X",
                  static_cast<unsigned>(index + 1) & 0xFFu);
    return text;
}

// Descriptors and resident memory of a process, from /proc.
struct Usage {
    int fds = -1;
    long rssKiB = -1;
};

Usage usageOf(const std::string& proc) {
    Usage usage;
    std::error_code failure;
    usage.fds = 0;
    for (auto it = std::filesystem::directory_iterator(proc + "/fd", failure);
         !failure && it != std::filesystem::directory_iterator(); it.increment(failure))
        ++usage.fds;
    if (failure) usage.fds = -1;
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) usage.rssKiB = std::strtol(line.c_str() + 6, nullptr, 10);
    return usage;
}

// kelmot-gwemu with its output in a file (a pipe nobody drains would stop it after a few
// hundred exchanges), stopped with SIGTERM when the object goes.
class SoakEmulator {
public:
    SoakEmulator(const std::vector<std::string>& args, const std::string& outputPath)
        : outputPath(outputPath) {
        pid = ::fork();
        if (pid == 0) {
            const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0) ::_exit(127);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            std::vector<char*> argv = {const_cast<char*>(KELMOT_GWEMU_PATH)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (pid > 0 && !ready && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            readPorts();
        }
    }
    ~SoakEmulator() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    SoakEmulator(const SoakEmulator&) = delete;
    SoakEmulator& operator=(const SoakEmulator&) = delete;

    bool ok() const { return ready; }
    pid_t process() const { return pid; }
    /// The configuration port of each gateway, in MAC order.
    const std::vector<std::uint16_t>& ports() const { return configPorts; }
    std::string output() const {
        std::ifstream in(outputPath);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // "listening config ADDRESS:PORT MAC" for each gateway, then "ready".
    void readPorts() {
        configPorts.clear();
        std::istringstream lines(output());
        for (std::string line; std::getline(lines, line);) {
            if (line == "ready") ready = true;
            std::istringstream words(line);
            std::string kind, service, endpoint;
            words >> kind >> service >> endpoint;
            if (kind != "listening" || service != "config") continue;
            configPorts.push_back(static_cast<std::uint16_t>(
                std::strtoul(endpoint.substr(endpoint.rfind(':') + 1).c_str(), nullptr, 10)));
        }
    }

    std::string outputPath;
    pid_t pid = -1;
    bool ready = false;
    std::vector<std::uint16_t> configPorts;
};

// What the put operations send: the golden session's first device, and a package larger
// than the in-memory limit of a payload so that every upload goes through a temporary file.
struct Payloads {
    Device device;
    std::string packagePath;
};

using Operation = std::function<int(GwCfgCG&, std::uint32_t, const Payloads&)>;

const std::vector<std::pair<const char*, Operation>> operations = {
    {"reboot", [](GwCfgCG& c, std::uint32_t a, const Payloads&) { return c.reboot(a); }},
    {"getSysInfo",
     [](GwCfgCG& c, std::uint32_t a, const Payloads&) {
         std::string text;
         return c.getSysInfo(a, text);
     }},
    {"getNetStatus",
     [](GwCfgCG& c, std::uint32_t a, const Payloads&) {
         NetStatusRecord records[8];
         int count = 8;
         return c.getNetStatus(a, records, count);
     }},
    {"fetchNetworkSetting",
     [](GwCfgCG& c, std::uint32_t a, const Payloads&) {
         NetworkSetting eth0;
         eth0.deviceType = "eth";
         return c.fetchNetworkSetting(a, eth0);
     }},
    {"putNetworkSetting",
     [](GwCfgCG& c, std::uint32_t a, const Payloads&) {
         // The gateway's own address again, so its service stays where it is.
         NetworkSetting eth0;
         eth0.deviceType = "eth";
         eth0.configType = true;
         eth0.networkIP = Ipv4Address::fromHostOrder(a);
         eth0.networkMask = Ipv4Address::fromHostOrder(0xFF000000u);
         eth0.networkGateway = Ipv4Address::fromHostOrder(0x7F000001u);
         return c.putNetworkSetting(a, eth0);
     }},
    {"fetchFirewallSettings",
     [](GwCfgCG& c, std::uint32_t a, const Payloads&) {
         CGFirewallSettings sharing;
         return c.fetchFirewallSettings(a, sharing);
     }},
    {"putFirewallSettings",
     [](GwCfgCG& c, std::uint32_t a, const Payloads& p) {
         return c.putFirewallSettings(a, p.device.getFirewallSettings());
     }},
    {"putModemAccounts",
     [](GwCfgCG& c, std::uint32_t a, const Payloads& p) {
         return c.putModemAccounts(a, p.device.getModemAccounts());
     }},
    {"fetchDialTimes",
     [](GwCfgCG& c, std::uint32_t a, const Payloads&) {
         CGDialTimes times;
         return c.fetchDialTimes(a, times);
     }},
    {"putDialTimes", [](GwCfgCG& c, std::uint32_t a,
                        const Payloads& p) { return c.putDialTimes(a, p.device.getDialTimes()); }},
    {"fetchPackageStatus",
     [](GwCfgCG& c, std::uint32_t a, const Payloads&) {
         CGApplications applications;
         return c.fetchPackageStatus(a, applications);
     }},
    {"putPackageFile", [](GwCfgCG& c, std::uint32_t a,
                          const Payloads& p) { return c.putPackageFile(a, 3, p.packagePath); }},
};

// Runs exchanges in a fixed pseudo-random order: a random healthy or faulty gateway and a
// random operation, with the silent gateway's slow exchanges kept to one in SilentEvery.
class Exchanger {
public:
    Exchanger(const std::vector<std::uint16_t>& ports, const Payloads& payloads,
              const std::string& scratch)
        : ports(ports), payloads(payloads), scratch(scratch) {}

    /// Runs `count` exchanges; false when the run limit was reached first.
    bool run(int count, std::chrono::steady_clock::time_point limit) {
        std::uniform_int_distribution<std::size_t> pickGateway(0, SilentGateway - 1);
        std::uniform_int_distribution<std::size_t> pickOperation(0, operations.size() - 1);
        for (int i = 0; i < count; ++i) {
            if (std::chrono::steady_clock::now() > limit) return false;
            ++done;
            const std::size_t g = done % SilentEvery == 0 ? SilentGateway : pickGateway(random);
            const std::size_t o = pickOperation(random);
            exchange(g, o);
        }
        return true;
    }

    int exchanges() const { return done; }
    /// "gateway fault / operation: got N, expected M" for every exchange that went wrong.
    const std::map<std::string, int>& wrong() const { return mismatches; }
    /// How many exchanges ended in each status.
    const std::map<int, int>& statuses() const { return byStatus; }

private:
    void exchange(std::size_t g, std::size_t o) {
        GwCfgCG client;
        client.setPort(ports[g]);
        client.setTempDirectory(scratch);
        const int limit = g == SilentGateway ? SilentTimeoutMs : GuardTimeoutMs;
        client.setTimeouts(limit, limit);
        const std::uint32_t address = FirstGateway + static_cast<std::uint32_t>(g);
        const int status = operations[o].second(client, address, payloads);
        ++byStatus[status];
        const int expected = site[g].expected(operations[o].first);
        if (status != expected) {
            std::string fault = site[g].fault.empty() ? "healthy" : site[g].fault;
            ++mismatches[macOf(g) + " " + fault + " / " + operations[o].first + ": got " +
                         std::to_string(status) + ", expected " + std::to_string(expected)];
        }
    }

    const std::vector<std::uint16_t>& ports;
    const Payloads& payloads;
    std::string scratch;
    std::mt19937 random{20261216};
    int done = 0;
    std::map<std::string, int> mismatches;
    std::map<int, int> byStatus;
};

// Lets connections the emulator is still closing go before its descriptors are counted.
Usage settledUsage(const std::string& proc) {
    Usage last = usageOf(proc);
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(100ms);
        Usage now = usageOf(proc);
        if (now.fds == last.fds) return now;
        last = now;
    }
    return last;
}

std::set<std::string> filesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(Soak, TenThousandExchangesKeepNeitherDescriptorsNorMemory) {
    TempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const std::string emulatorOutput = scratch.path("gwemu.out");
    // The client's working directory: package status copies and payload files land here.
    const std::string work = scratch.path("work");
    std::filesystem::create_directories(work);
    std::vector<std::string> args = {
        "--gateways",       std::to_string(site.size()),
        "--base-address",   Ipv4Address::fromHostOrder(FirstGateway).toString(),
        "--config-port",    "0",
        "--discovery-port", "0"};
    for (std::size_t g = 0; g < site.size(); ++g)
        if (!site[g].fault.empty()) {
            args.push_back("--fault");
            args.push_back(macOf(g) + ":" + site[g].fault);
        }
    SoakEmulator emulator(args, emulatorOutput);
    ASSERT_TRUE(emulator.ok()) << emulator.output();
    ASSERT_EQ(site.size(), emulator.ports().size()) << emulator.output();
    const std::string emulatorProc = "/proc/" + std::to_string(emulator.process());

    Payloads payloads;
    {
        ScopedTraceSink quiet(silentTraceSink());
        KelmotSettings golden;
        ASSERT_TRUE(SessionFile::load(KELMOT_FIXTURES_DIR "/golden-session.klx", golden));
        MacAddress first;
        first.fromString("00:90:E8:00:00:01");
        ASSERT_TRUE(golden.findDevice(first, payloads.device));
    }
    payloads.packagePath = scratch.write("soak.pkg", std::string(3000, 'P'));

    const auto home = std::filesystem::current_path();
    std::filesystem::current_path(work);
    const auto limit = std::chrono::steady_clock::now() + RunLimit;
    Exchanger exchanger(emulator.ports(), payloads, work);
    Usage selfBefore, selfAfter, emulatorBefore, emulatorAfter;
    double seconds = 0;
    bool finished = false;
    {
        ScopedTraceSink quiet(silentTraceSink());
        const bool warmed = exchanger.run(WarmUpExchanges, limit);
        selfBefore = usageOf("/proc/self");
        emulatorBefore = settledUsage(emulatorProc);
        const auto start = std::chrono::steady_clock::now();
        finished = warmed && exchanger.run(Exchanges, limit);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        selfAfter = usageOf("/proc/self");
        emulatorAfter = settledUsage(emulatorProc);
    }
    std::filesystem::current_path(home);

    std::printf("soak: %d exchanges after %d warm-up, %.1f s\n", Exchanges, WarmUpExchanges,
                seconds);
    std::printf("soak: test process  fds %d -> %d, VmRSS %ld -> %ld KiB\n", selfBefore.fds,
                selfAfter.fds, selfBefore.rssKiB, selfAfter.rssKiB);
    std::printf("soak: emulator      fds %d -> %d, VmRSS %ld -> %ld KiB\n", emulatorBefore.fds,
                emulatorAfter.fds, emulatorBefore.rssKiB, emulatorAfter.rssKiB);
    std::printf("soak: all %d exchanges by status (warm-up included):\n", exchanger.exchanges());
    for (const auto& [status, count] : exchanger.statuses())
        std::printf("soak: status %2d (%s): %d\n", status,
                    statusName(static_cast<unsigned>(status)), count);
    std::fflush(stdout);

    ASSERT_TRUE(finished) << "the run limit ended the run after " << exchanger.exchanges()
                          << " exchanges";
    for (const auto& [what, count] : exchanger.wrong())
        ADD_FAILURE() << what << " (" << count << " times)";
    EXPECT_EQ(selfBefore.fds, selfAfter.fds);
    EXPECT_LE(selfAfter.rssKiB, selfBefore.rssKiB + RssSlackKiB);
    EXPECT_EQ(emulatorBefore.fds, emulatorAfter.fds);
    EXPECT_LE(emulatorAfter.rssKiB, emulatorBefore.rssKiB + RssSlackKiB);
    // Every payload's temporary file went with its exchange.
    EXPECT_EQ(std::set<std::string>{GwCfgCG::PackageStatusCopy}, filesIn(work));
}

int main(int argc, char** argv) {
    const char* wanted = std::getenv("KELMOT_SOAK");
    if (!wanted || std::string(wanted) != "1") {
        std::printf("soak: skipped; it runs for minutes, so only with KELMOT_SOAK=1 "
                    "(scripts/soak sets it)\n");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
