// kelmotctl backup of 50 emulated gateways against the same exchanges run one by one, each
// by a fresh client, in one process: the fleet run should add nothing per gateway beyond
// its exchanges. Measured twice: the core's FleetRunner in this process, and the whole
// kelmotctl program, start-up and session file included.
// Then the worker pool: 300 gateways backed up 16 at a time against one at a time, both
// with gateways that take 2 ms to answer, as across a network (the pool overlaps that
// waiting), and on bare loopback, where each exchange is only the two processes' work and
// two CPUs bound the gain; and 300 gateways of which 15 never answer, 16 at a time,
// against a single time-out.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fleet/FleetRunner.h"
#include "model/SessionFile.h"
#include "platform/Socket.h"
#include "platform/Trace.h"
#include "protocol/GatewayMessage.h"
#include "protocol/GwCfgCG.h"
#include "protocol/NetStatusRecord.h"
#include "support/Processes.h"
#include "support/RatioMain.h"

using namespace kelmot;
using kelmot::bench::readAll;
using kelmot::bench::spawn;

namespace {

constexpr int gatewayCount = 50;
constexpr std::uint32_t firstGateway = 0x7F001401; // 127.0.20.1
constexpr int largeCount = 300;
constexpr std::uint32_t firstLarge = 0x7F001E01;   // 127.0.30.1
constexpr std::uint32_t firstSilent = 0x7F002801;  // 127.0.40.1
constexpr std::uint32_t firstDelayed = 0x7F003201; // 127.0.50.1
constexpr const char* answerDelayMs = "2";
constexpr int silentEvery = 20; // 15 of 300
constexpr int silentTimeoutMs = 2000;
constexpr int parallelJobs = 16;

std::string macNumber(int index) {
    char text[18];
    std::snprintf(text, sizeof text, "00:90:E8:00:%02X:%02X", (index + 1) >> 8, (index + 1) & 0xFF);
    return text;
}

int waitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The emulator with `count` gateways from `first` on one free port, its output in a
// scratch directory that is also the working directory (package status copies land there).
class Site {
public:
    explicit Site(int count = gatewayCount, std::uint32_t first = firstGateway,
                  const std::vector<std::string>& extra = {})
        : count(count), first(first) {
        char pattern[] = "/tmp/kelmot-bench-fleet-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        directory = pattern;
        if (::chdir(directory.c_str()) != 0) return;
        port = bench::freePort(first);
        const std::string output = directory + "/gwemu.out";
        std::vector<std::string> args = {KELMOT_GWEMU_PATH,
                                         "--gateways",
                                         std::to_string(count),
                                         "--base-address",
                                         Ipv4Address::fromHostOrder(first).toString(),
                                         "--config-port",
                                         std::to_string(port),
                                         "--discovery-port",
                                         "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        emulator = spawn(args, output);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ready && std::chrono::steady_clock::now() < deadline) {
            ready = readAll(output).find("\nready\n") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ready)
            std::fprintf(stderr, "the emulator did not start:\n%s", readAll(output).c_str());
    }
    ~Site() {
        if (emulator > 0) {
            ::kill(emulator, SIGTERM);
            waitFor(emulator);
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    static Site& shared() {
        static Site site;
        return site;
    }

    static Site& large() {
        static Site site(largeCount, firstLarge);
        return site;
    }

    /// Every gateway waits a little before each answer.
    static Site& delayed() {
        static Site site(largeCount, firstDelayed, {"--answer-delay", answerDelayMs});
        return site;
    }

    /// Every twentieth gateway accepts requests and never answers.
    static Site& withSilent() {
        static Site site(largeCount, firstSilent, silentFaults());
        return site;
    }

    static std::vector<std::string> silentFaults() {
        std::vector<std::string> faults;
        for (int index = silentEvery / 2; index < largeCount; index += silentEvery)
            faults.insert(faults.end(), {"--fault", macNumber(index) + ":silent"});
        return faults;
    }

    bool ready = false;
    std::uint16_t port = 0;
    std::string directory;

    std::vector<Ipv4Address> addresses() const {
        std::vector<Ipv4Address> all;
        for (int i = 0; i < count; ++i)
            all.push_back(Ipv4Address::fromHostOrder(first + static_cast<std::uint32_t>(i)));
        return all;
    }

    std::vector<FleetRunner::Target> targets() const {
        std::vector<FleetRunner::Target> all;
        for (const Ipv4Address& address : addresses())
            all.push_back({address, MacAddress()});
        return all;
    }

private:
    int count;
    std::uint32_t first;
    pid_t emulator = -1;
};

// The baseline: for each gateway the five exchanges of a backup of a listed gateway, each
// run on its own by a fresh client, as single gateway commands would.
void BM_SequentialExchanges(benchmark::State& state) {
    Site& site = Site::shared();
    if (!site.ready) return state.SkipWithError("no emulator");
    ScopedTraceSink quiet(silentTraceSink());
    for (auto _ : state) {
        for (const Ipv4Address& address : site.addresses()) {
            const std::uint32_t host = address.hostOrder();
            int failed = 0;
            auto client = [&site]() {
                auto made = std::make_unique<GwCfgCG>();
                made->setPort(site.port);
                return made;
            };
            NetStatusRecord records[16];
            int count = 16;
            failed += client()->getNetStatus(host, records, count) != 0;
            NetworkSetting eth0;
            eth0.deviceType = "eth";
            failed += client()->fetchNetworkSetting(host, eth0) != 0;
            CGFirewallSettings sharing;
            failed += client()->fetchFirewallSettings(host, sharing) != 0;
            CGDialTimes times;
            failed += client()->fetchDialTimes(host, times) != 0;
            CGApplications applications;
            failed += client()->fetchPackageStatus(host, applications) != 0;
            if (failed) return state.SkipWithError("an exchange failed");
            benchmark::DoNotOptimize(applications);
        }
    }
}
BENCHMARK(BM_SequentialExchanges)->Unit(benchmark::kMillisecond)->UseRealTime();

// The core's backup of the same gateways, written as a session file.
void BM_FleetBackupCore(benchmark::State& state) {
    Site& site = Site::shared();
    if (!site.ready) return state.SkipWithError("no emulator");
    ScopedTraceSink quiet(silentTraceSink());
    GatewayLink link;
    link.setPort(site.port);
    std::vector<FleetRunner::Target> targets;
    for (const Ipv4Address& address : site.addresses())
        targets.push_back({address, MacAddress()});
    const std::string file = site.directory + "/core.klx";
    for (auto _ : state) {
        KelmotSettings session;
        // One at a time: the figure is what the run adds per gateway, not the pool's gain.
        FleetRunner runner(link);
        runner.setJobs(1);
        const auto reports = runner.backup(targets, session);
        std::string error;
        if (firstFailure(reports) != 0 || session.deviceCount() != gatewayCount ||
            !SessionFile::save(session, file, error))
            return state.SkipWithError("the backup failed");
    }
}
BENCHMARK(BM_FleetBackupCore)->Unit(benchmark::kMillisecond)->UseRealTime();

// kelmotctl backup as a user runs it.
void BM_KelmotctlBackup(benchmark::State& state) {
    Site& site = Site::shared();
    if (!site.ready) return state.SkipWithError("no emulator");
    std::vector<std::string> argv = {KELMOTCTL_PATH, "backup",
                                     "-o",           site.directory + "/cli.klx",
                                     "--port",       std::to_string(site.port)};
    for (const Ipv4Address& address : site.addresses())
        argv.push_back(address.toString());
    const std::string output = site.directory + "/kelmotctl.out";
    for (auto _ : state) {
        if (waitFor(spawn(argv, output)) != 0)
            return state.SkipWithError(("kelmotctl failed: " + readAll(output)).c_str());
    }
}
BENCHMARK(BM_KelmotctlBackup)->Unit(benchmark::kMillisecond)->UseRealTime();

// A backup of the 300 healthy gateways of `site` with `jobs` workers.
void backupLarge(benchmark::State& state, Site& site, int jobs) {
    if (!site.ready) return state.SkipWithError("no emulator");
    ScopedTraceSink quiet(silentTraceSink());
    GatewayLink link;
    link.setPort(site.port);
    FleetRunner runner(link);
    runner.setJobs(jobs);
    const auto targets = site.targets();
    for (auto _ : state) {
        KelmotSettings session;
        const auto reports = runner.backup(targets, session);
        if (firstFailure(reports) != 0 || session.deviceCount() != largeCount)
            return state.SkipWithError("the backup failed");
    }
}

void BM_Backup300OneAtATime(benchmark::State& state) {
    backupLarge(state, Site::delayed(), 1);
}
BENCHMARK(BM_Backup300OneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Backup300SixteenAtATime(benchmark::State& state) {
    backupLarge(state, Site::delayed(), parallelJobs);
}
BENCHMARK(BM_Backup300SixteenAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Backup300LoopbackOneAtATime(benchmark::State& state) {
    backupLarge(state, Site::large(), 1);
}
BENCHMARK(BM_Backup300LoopbackOneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Backup300LoopbackSixteenAtATime(benchmark::State& state) {
    backupLarge(state, Site::large(), parallelJobs);
}
BENCHMARK(BM_Backup300LoopbackSixteenAtATime)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline of the silent run: one exchange with a silent gateway, which ends by its
// time-out.
void BM_OneTimeout(benchmark::State& state) {
    Site& site = Site::withSilent();
    if (!site.ready) return state.SkipWithError("no emulator");
    ScopedTraceSink quiet(silentTraceSink());
    const Ipv4Address silent = site.addresses()[silentEvery / 2];
    for (auto _ : state) {
        GwCfgCG client;
        client.setPort(site.port);
        client.setTimeouts(silentTimeoutMs, silentTimeoutMs);
        NetStatusRecord records[16];
        int count = 16;
        if (client.getNetStatus(silent.hostOrder(), records, count) != GwStatus::Timeout)
            return state.SkipWithError("the silent gateway answered");
    }
}
BENCHMARK(BM_OneTimeout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A backup of 300 gateways of which 15 never answer, 16 at a time: the silent ones cost
// about one time-out in all, not one each.
void BM_Backup300With15Silent(benchmark::State& state) {
    Site& site = Site::withSilent();
    if (!site.ready) return state.SkipWithError("no emulator");
    ScopedTraceSink quiet(silentTraceSink());
    GatewayLink link;
    link.setPort(site.port);
    link.setTimeouts(silentTimeoutMs, silentTimeoutMs);
    FleetRunner runner(link);
    runner.setJobs(parallelJobs);
    const auto targets = site.targets();
    for (auto _ : state) {
        KelmotSettings session;
        const auto reports = runner.backup(targets, session);
        if (session.deviceCount() != largeCount - largeCount / silentEvery)
            return state.SkipWithError("not every answering gateway was backed up");
    }
}
BENCHMARK(BM_Backup300With15Silent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    const int rc = kelmot::bench::runWithFigures(
        argc, argv,
        {
            {"fleet backup, core (50 gw)", "BM_FleetBackupCore", "BM_SequentialExchanges", 1.2},
            {"kelmotctl backup (50 gw)", "BM_KelmotctlBackup", "BM_SequentialExchanges", 1.2},
            {"backup 300 gw (2 ms answers), 16 jobs vs 1", "BM_Backup300SixteenAtATime",
             "BM_Backup300OneAtATime", 0.25},
            // Informational: on bare loopback both processes' CPU time is all there is.
            {"backup 300 gw (bare loopback), 16 jobs vs 1", "BM_Backup300LoopbackSixteenAtATime",
             "BM_Backup300LoopbackOneAtATime", 1.0},
            {"backup 300 gw, 15 silent, vs one time-out", "BM_Backup300With15Silent",
             "BM_OneTimeout", 2.5},
        });
    return rc;
}
