#pragma once
// A fleet run's JSON report kept in a file while the run goes on, rewritten whole after
// every finished gateway, so that a run that is interrupted still leaves a valid report of
// what it did; and the list a later run takes from such a report to retry what failed.

#include <cstdint>
#include <string>
#include <vector>

#include "fleet/FleetJson.h"
#include "fleet/FleetReport.h"
#include "fleet/FleetRunner.h"
#include "model/KelmotSettings.h"

namespace kelmot {

/// The report file of one run.
class FleetReportFile {
public:
    /// The largest report file read back (a report of some thousand gateways is a few MiB).
    static constexpr std::int64_t LargestReport = std::int64_t{16} << 20;
    /// The deepest nesting of arrays and objects read back: a report has four levels.
    static constexpr int DeepestReport = 64;

    FleetReportFile(std::string path, FleetRunSummary summary)
        : filePath(std::move(path)), runSummary(std::move(summary)) {}

    const std::string& path() const { return filePath; }
    /// What the document says besides the reports (the exit status, once known).
    FleetRunSummary& summary() { return runSummary; }

    /// Rewrites the file with the reports (and, for a backup, the devices `session` holds):
    /// a new file beside it, flushed and renamed over it. False with the reason in `error`
    /// when it could not be written; the previous report stays then.
    bool write(const std::vector<GatewayReport>& reports, std::string& error,
               const KelmotSettings& session = KelmotSettings()) const;

    /// An observer for FleetRunner::setSnapshot that rewrites the file each time, saying
    /// that the run is not finished (no exit status yet) until write() gives its last word;
    /// the first failure is kept (firstError()) and the run goes on.
    FleetRunner::Snapshot writer();
    const std::string& firstError() const { return writeError; }

    /// The gateways the report at `path` lists as failed, unconfirmed or not reached, in its
    /// order, each with the address and MAC address it holds (zero where it holds null). 0;
    /// 16 with `error` when the file cannot be read (or is larger than LargestReport, which
    /// is refused before a byte is read); 8 when it is not a fleet report (nested deeper
    /// than DeepestReport, found before it is parsed), `error` naming the first fault.
    static int readRetryList(const std::string& path, std::vector<FleetRunner::Target>& targets,
                             std::string& error);
    /// The same from the report's text.
    static int parseRetryList(const std::string& text, std::vector<FleetRunner::Target>& targets,
                              std::string& error);

private:
    bool writeAs(const FleetRunSummary& summary, const std::vector<GatewayReport>& reports,
                 std::string& error, const KelmotSettings& session) const;

    std::string filePath;
    FleetRunSummary runSummary;
    std::string writeError;
};

} // namespace kelmot
