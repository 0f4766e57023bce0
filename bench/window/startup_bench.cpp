// Start-up to a shown main window: the kelmot program against the smallest wx frame
// program, each run from exec until its window is on screen. Each kelmot run gets a
// settings store and working folder of its own, so the figures never depend on (or
// touch) the user's: once as a user starts it every day, with the window's size and
// place remembered from the last run, and once as at the very first start, when the
// window takes its size from its pages.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RatioMain.h"

extern char** environ;

namespace {

const std::string programDir = KELMOT_PROBE_DIR;

/// A scratch folder that holds one kind of start: the working folder and, under cfg/, the
/// settings store the program finds there.
class StartFolder {
public:
    explicit StartFolder(bool remembered) {
        char pattern[] = "/tmp/kelmot-bench-startup-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        path = pattern;
        std::filesystem::create_directories(path + "/cfg");
        if (!remembered) return;
        // What the window writes when it closes: its place, size and splits.
        std::ofstream(path + "/cfg/Kelmot.conf") << "[Window]\n"
                                                    "Maximized=0\n"
                                                    "X=0\n"
                                                    "Y=0\n"
                                                    "Width=900\n"
                                                    "Height=700\n"
                                                    "ListWidth=220\n"
                                                    "StatusHeight=280\n";
    }
    ~StartFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    StartFolder(const StartFolder&) = delete;
    StartFolder& operator=(const StartFolder&) = delete;

    std::string path;
};

void runProgram(benchmark::State& state, const std::string& name, const StartFolder* folder) {
    const std::string program = programDir + "/" + name;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0) environment.push_back(*entry);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (folder) {
        if (folder->path.empty()) {
            posix_spawn_file_actions_destroy(&actions);
            state.SkipWithError("no scratch folder");
            return;
        }
        environment.push_back("XDG_CONFIG_HOME=" + folder->path + "/cfg");
        posix_spawn_file_actions_addchdir_np(&actions, folder->path.c_str());
    }
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("cannot start the probe");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the probe failed (no display?)");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_KelmotStartup(benchmark::State& state) {
    static const StartFolder remembered(true);
    runProgram(state, "startup_kelmot", &remembered);
}
BENCHMARK(BM_KelmotStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KelmotFirstStartup(benchmark::State& state) {
    static const StartFolder fresh(false);
    runProgram(state, "startup_kelmot", &fresh);
}
BENCHMARK(BM_KelmotFirstStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalFrameStartup(benchmark::State& state) {
    runProgram(state, "startup_minimal", nullptr);
}
BENCHMARK(BM_MinimalFrameStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return kelmot::bench::runWithFigures(
        argc, argv,
        {{"start-up / minimal wx frame", "BM_KelmotStartup", "BM_MinimalFrameStartup", 1.3},
         {"first start-up / minimal wx frame", "BM_KelmotFirstStartup", "BM_MinimalFrameStartup",
          1.5}});
}
