#pragma once
// kelmotctl backup, apply and diff: many gateways from one session file.

#include <string>
#include <vector>

namespace kelmotctl {

/// Whether `command` is one of the fleet commands.
bool isFleetCommand(const std::string& command);

/// Runs "backup", "apply" or "diff" (args[0]); returns the exit status: 0 when every gateway
/// succeeded (diff: and nothing differs), diff's 1 when something differs, else the status
/// code of the first failed exchange; 1 when a session file cannot be read or written, 64
/// for a usage error.
int runFleetCommand(const std::vector<std::string>& args);

} // namespace kelmotctl
