// Start-up to a shown main window: the kelmot program against the smallest wx frame
// program, each run from exec until its window is on screen.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/RatioMain.h"

extern char** environ;

namespace {

const std::string programDir = KELMOT_PROBE_DIR;

void runProgram(benchmark::State& state, const std::string& name) {
    const std::string path = programDir + "/" + name;
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the probe");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the probe failed (no display?)");
            return;
        }
    }
}

void BM_KelmotStartup(benchmark::State& state) {
    runProgram(state, "startup_kelmot");
}
BENCHMARK(BM_KelmotStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalFrameStartup(benchmark::State& state) {
    runProgram(state, "startup_minimal");
}
BENCHMARK(BM_MinimalFrameStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return kelmot::bench::runWithFigures(
        argc, argv,
        {{"start-up / minimal wx frame", "BM_KelmotStartup", "BM_MinimalFrameStartup", 1.5}});
}
