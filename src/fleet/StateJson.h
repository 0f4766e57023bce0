#pragma once
// The JSON documents of `kelmotctl state` and `kelmotctl ensure`.

#include <string>

#include "fleet/EnsureRun.h"
#include "fleet/FleetReport.h"
#include "model/Device.h"

namespace kelmot::StateJson {

/// {"schema", "command": "state", "address", "mac", "result", "resultText", ["cause"],
/// "state": the document, or null when a read failed}, as text ending in a line feed.
std::string state(const GatewayReport& report, const Device& device);

/// {"schema", "command": "ensure", "address", "mac", "check", "writeOnly", "result",
/// "resultText", ["note"], ["cause"], "changed", "sections", "unverified", "unconfirmed",
/// "before", "after", "diff"}, as text ending in a line feed. Modem passwords never appear.
std::string ensure(const EnsureOutcome& outcome);

/// One line per field of the diff, "section.field: before -> after", for people.
std::string diffLines(const EnsureOutcome& outcome);

} // namespace kelmot::StateJson
