#pragma once
// The JSON documents of kelmotctl's fleet commands (--json): one per run, one entry per
// device with its sections.

#include <string>
#include <vector>

#include "fleet/FleetReport.h"
#include "model/KelmotSettings.h"

namespace kelmotctl {

/// What a fleet run tells besides its reports.
struct FleetRunSummary {
    std::string command;     ///< "backup", "apply" or "diff"
    std::string sessionPath; ///< the file written (backup) or read (apply, diff)
    int exitStatus = 0;
    bool dryRun = false; ///< apply only
    bool saved = false;  ///< backup only: whether the session file was written
};

/// The whole document, indented; `session` is where backup left the devices it fetched (their
/// sections become each section's data), empty for the other commands. Text that is not
/// valid UTF-8 (a gateway's package names) is replaced, never refused.
std::string fleetJson(const FleetRunSummary& summary,
                      const std::vector<kelmot::GatewayReport>& reports,
                      const kelmot::KelmotSettings& session);

} // namespace kelmotctl
