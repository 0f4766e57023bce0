#pragma once
// A Google Benchmark main that, after the usual report, prints each declared figure as
// one line: name, value, baseline, ratio, target. Figures compare two benchmarks of the
// same run, so they hold on any machine.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kelmot::bench {

struct Figure {
    std::string name;
    std::string measured; ///< benchmark whose time is the value
    std::string baseline; ///< benchmark whose time is the baseline
    double target;        ///< the ratio measured/baseline must stay at or below this
    bool cpuTime = false; ///< compare CPU time (single-threaded work) instead of wall time
};

class RecordingReporter : public benchmark::ConsoleReporter {
    static void keepMinimum(std::map<std::string, double>& times, const std::string& name,
                            double value) {
        auto found = times.find(name);
        if (found == times.end() || value < found->second) times[name] = value;
    }

public:
    std::map<std::string, double> seconds;
    std::map<std::string, double> cpuSeconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            // With repetitions the fastest one counts: on a shared machine the slower
            // ones measure the neighbours, not the code.
            double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            std::string name = run.run_name.function_name;
            keepMinimum(seconds, name, run.GetAdjustedRealTime() / unit);
            keepMinimum(cpuSeconds, name, run.GetAdjustedCPUTime() / unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

/// Runs every registered benchmark and prints the figures; exit status 0 either way
/// (targets are reported, not enforced here).
inline int runWithFigures(int argc, char** argv, const std::vector<Figure>& figures) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-34s %12s %12s %8s %8s\n", "figure", "value(s)", "baseline(s)", "ratio",
                "target");
    // Figures marked cpu compare CPU seconds, the rest wall seconds.
    for (const Figure& f : figures) {
        const std::map<std::string, double>& times =
            f.cpuTime ? reporter.cpuSeconds : reporter.seconds;
        auto m = times.find(f.measured);
        auto b = times.find(f.baseline);
        if (m == times.end() || b == times.end() || b->second <= 0) continue;
        double ratio = m->second / b->second;
        std::printf("%-34s %12.6f %12.6f %8.2f %8s %s\n", f.name.c_str(), m->second, b->second,
                    ratio, ("<=" + std::to_string(f.target).substr(0, 4)).c_str(),
                    ratio <= f.target ? "ok" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace kelmot::bench
