// How long the GUI thread goes without handling an event while the update dialog runs a
// sequence against the emulator's console: a probe thread posts an event every 2 ms and
// the longest wait of one for the GUI thread is the figure, against the same probe on the
// idle window. The target is absolute: a window that stalls for more than 50 ms feels stuck.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/fileconf.h>
#include <wx/log.h>

#include "model/ValueTypes.h"
#include "platform/Sleeper.h"
#include "platform/Trace.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "support/Processes.h"
#include "support/RatioMain.h"
#include "support/UpdateFakes.h"
#include "update/SystemUpdateDialog.h"
#include "window/WindowBench.h"

using namespace kelmot;
using Steady = std::chrono::steady_clock;
using kelmot::bench::readAll;
using kelmot::test::pyftpdlibInstalled;
using kelmot::test::ShortPauses;

namespace {

const char* const gatewayAddress = "127.0.8.1";
constexpr double targetSeconds = 0.050;

/// A V2 gateway's console and FTP server, and the update window set up to use them.
class Bench {
public:
    Bench() {
        char pattern[] = "/tmp/kelmot-bench-update-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        directory = pattern;
        Ipv4Address at;
        at.fromString(gatewayAddress);
        const int ftpPort = bench::freePort(at.hostOrder());
        startEmulator(ftpPort);
        if (console.empty()) return;

        store = new wxFileConfig("Kelmot", wxEmptyString, directory + "/Kelmot.conf", wxEmptyString,
                                 wxCONFIG_USE_LOCAL_FILE);
        wxConfigBase::Set(store);
        store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, wxString(console));
        store->Write(setting::UPDATE_FTP_PORT, static_cast<long>(ftpPort));
        store->Write(setting::UPDATE_FTP_PASSWORD, "s3cret");
        // An image of a realistic size: the upload runs while the window must stay live.
        const std::string image = directory + "/kernel2.bin";
        std::ofstream(image, std::ios::binary) << std::string(2 * 1024 * 1024, 'k');
        store->Write(setting::KERNEL2_PATH, wxString(image));

        settings = new SettingsDialog(nullptr, wxID_ANY, "Settings");
        SystemUpdateDialog::registerSettingsPages(*settings);
        dialog = new SystemUpdateDialog(nullptr, wxID_ANY, "System Update");
        dialog->setSleeper(&pauses);
        dialog->setSerialReadLimit(1000);
        dialog->Show();
        ready = true;
    }

    /// Lets the window come up and paint before anything is measured: its first paint is
    /// the window opening, not the update.
    void settle() {
        if (settled) return;
        settled = true;
        const Steady::time_point end = Steady::now() + std::chrono::milliseconds(500);
        longestStall([end] { return Steady::now() > end; });
    }
    ~Bench() {
        if (emulator > 0) {
            ::kill(emulator, SIGTERM);
            ::waitpid(emulator, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    static Bench& shared() {
        static Bench bench;
        return bench;
    }

    /// Runs the event loop while a probe measures how late its events are handled, until
    /// `done` holds after a probe event; the longest delay in seconds.
    double longestStall(const std::function<bool()>& done) {
        std::atomic<bool> probing{true};
        bool measuring = true; // GUI thread only
        double longest = 0;
        wxGUIEventLoop loop;
        std::thread probe([&] {
            while (probing) {
                const Steady::time_point sent = Steady::now();
                wxTheApp->CallAfter([&, sent] {
                    // Probes handled after the loop ended measure nothing.
                    if (!measuring) return;
                    const double late = std::chrono::duration<double>(Steady::now() - sent).count();
                    longest = std::max(longest, late);
                    if (!done()) return;
                    measuring = false;
                    loop.Exit();
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        loop.Run();
        probing = false;
        probe.join();
        // Probe events still queued refer to this frame: handle them before it goes.
        wxTheApp->ProcessPendingEvents();
        return longest;
    }

    bool ready = false;
    bool settled = false;
    bool withFtp = pyftpdlibInstalled();
    SystemUpdateDialog* dialog = nullptr;

private:
    void startEmulator(int ftpPort) {
        const std::string output = directory + "/gwemu.out";
        const std::vector<std::string> argv = {
            KELMOT_GWEMU_PATH,       "--console",   "--generation",  "2",
            "--console-delay-scale", "0.1",         "--ftp-port",    std::to_string(ftpPort),
            "--ftp-password",        "s3cret",      "--state",       directory + "/state",
            "--discovery-port",      "0",           "--config-port", "0",
            "--base-address",        gatewayAddress};
        emulator = bench::spawn(argv, output);
        const auto deadline = Steady::now() + std::chrono::seconds(10);
        while (Steady::now() < deadline) {
            const std::string text = readAll(output);
            if (text.find("\nready\n") != std::string::npos) {
                std::istringstream lines(text);
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind("console ", 0) == 0) console = line.substr(8);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fprintf(stderr, "the emulator did not start:\n%s", readAll(output).c_str());
    }

    std::string directory;
    std::string console;
    pid_t emulator = -1;
    ShortPauses pauses;
    wxConfigBase* store = nullptr;
    SettingsDialog* settings = nullptr;
};

// One Check Status and, where the FTP server can run, one kernel update with a 2 MB image.
void BM_GuiStallDuringUpdate(benchmark::State& state) {
    Bench& bench = Bench::shared();
    if (!bench.ready) return state.SkipWithError("no emulator");
    bench.settle();
    for (auto _ : state) {
        std::vector<UpdateAction> actions = {UpdateAction::CheckStatus};
        if (bench.withFtp) actions.push_back(UpdateAction::UpdateKernel);
        double longest = 0;
        for (UpdateAction action : actions) {
            bench.dialog->startAction(action);
            longest = std::max(longest,
                               bench.longestStall([&bench] { return !bench.dialog->isRunning(); }));
            if (bench.dialog->lastOutcome() != UpdateOutcome::Completed)
                return state.SkipWithError("the update did not run through");
        }
        state.SetIterationTime(longest);
    }
}
BENCHMARK(BM_GuiStallDuringUpdate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same probe on the idle window for a second.
void BM_GuiStallIdle(benchmark::State& state) {
    Bench& bench = Bench::shared();
    if (!bench.ready) return state.SkipWithError("no emulator");
    bench.settle();
    for (auto _ : state) {
        const Steady::time_point end = Steady::now() + std::chrono::seconds(1);
        state.SetIterationTime(bench.longestStall([end] { return Steady::now() > end; }));
    }
}
BENCHMARK(BM_GuiStallIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!kelmot::bench::startWindowBench(argc, argv, "bench_window_update")) return 1;
    wxLog::EnableLogging(false); // the update's information lines would only add noise
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    const std::string name = "update window: longest GUI stall / idle";
    const auto stall = reporter.seconds.find("BM_GuiStallDuringUpdate");
    const auto idle = reporter.seconds.find("BM_GuiStallIdle");
    if (stall == reporter.seconds.end() || idle == reporter.seconds.end() || idle->second <= 0) {
        bench::printUnmeasuredLine(name, "<=50ms");
    } else {
        // Milliseconds in the table; the target holds for the stall itself, not the ratio.
        bench::printFigureLine(name, stall->second * 1000, idle->second * 1000,
                               stall->second / idle->second, "<=50ms",
                               stall->second <= targetSeconds);
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
