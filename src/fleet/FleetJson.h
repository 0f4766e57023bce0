#pragma once
// The JSON document of a fleet run: one per run, one entry per gateway with its sections.
// kelmotctl prints it (--json) and a run keeps it in its report file, which a later run
// reads back to retry what failed.

#include <string>
#include <vector>

#include "fleet/FleetReport.h"
#include "model/KelmotSettings.h"

namespace kelmot {

/// What a fleet run tells besides its reports.
struct FleetRunSummary {
    std::string command;     ///< "backup", "apply", "diff" or "rollout"
    std::string sessionPath; ///< the file written (backup) or read (apply, diff)
    /// False while the run goes on (the report file rewritten after each gateway): the
    /// document then carries "finished": false and no exit status yet ("exitStatus": null),
    /// which is also what a run that was killed leaves behind.
    bool finished = true;
    int exitStatus = 0;
    bool dryRun = false;      ///< apply only
    bool saved = false;       ///< backup only: whether the session file was written
    std::string package = {}; ///< rollout only: the package's file name
    int slot = 0;             ///< rollout only: the slot it goes into
};

/// The whole document, indented; `session` is where backup left the devices it fetched (their
/// sections become each section's data), empty for the other commands. Text that is not
/// valid UTF-8 (a gateway's package names) is replaced, never refused, and every control
/// character is escaped (jsonText). A gateway that did not finish normally carries
/// "state": "not-reached" or "unconfirmed"; one whose exchange failed carries its "cause".
std::string fleetJson(const FleetRunSummary& summary, const std::vector<GatewayReport>& reports,
                      const KelmotSettings& session);

/// The "state" texts of the document: "finished", "unconfirmed", "not-reached".
const char* gatewayStateName(GatewayState state);

} // namespace kelmot
