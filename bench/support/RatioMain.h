#pragma once
// A Google Benchmark main that, after the usual report, prints each declared figure as
// one "@figure" line (name, value, baseline, ratio, target, met) that scripts/bench gathers
// from every program into one table. Figures compare two benchmarks of the same run, so
// they hold on any machine.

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

/// Prints the line scripts/bench collects: "@figure", name, value, baseline, ratio, target
/// and "yes" or "no", separated by tabs (names and targets hold no tab).
inline void printFigureLine(const std::string& name, double value, double baseline, double ratio,
                            const std::string& target, bool met) {
    std::printf("@figure\t%s\t%.6g\t%.6g\t%.3f\t%s\t%s\n", name.c_str(), value, baseline, ratio,
                target.c_str(), met ? "yes" : "no");
}

/// The same line for a figure whose benchmarks gave no time (skipped or failed): shown with
/// "-" for its numbers, and not met.
inline void printUnmeasuredLine(const std::string& name, const std::string& target) {
    std::printf("@figure\t%s\t-\t-\t-\t%s\tno\n", name.c_str(), target.c_str());
}

/// Runs every registered benchmark and prints the figures; exit status 0 either way
/// (targets are reported, not enforced here).
inline int runWithFigures(int argc, char** argv, const std::vector<Figure>& figures) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Figures marked cpu compare CPU seconds, the rest wall seconds.
    for (const Figure& f : figures) {
        const std::map<std::string, double>& times =
            f.cpuTime ? reporter.cpuSeconds : reporter.seconds;
        const std::string target = "<=" + std::to_string(f.target).substr(0, 4);
        auto m = times.find(f.measured);
        auto b = times.find(f.baseline);
        if (m == times.end() || b == times.end() || b->second <= 0) {
            printUnmeasuredLine(f.name, target);
            continue;
        }
        double ratio = m->second / b->second;
        printFigureLine(f.name, m->second, b->second, ratio, target, ratio <= f.target);
    }
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}

} // namespace kelmot::bench
