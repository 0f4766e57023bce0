#pragma once
// kelmotctl backup, apply and diff: many gateways from one session file.

#include <string>

#include "Invocation.h"

namespace kelmotctl {

/// Whether `command` is one of the fleet commands.
bool isFleetCommand(const std::string& command);

/// Runs "backup", "apply" or "diff"; returns the exit status: 0 when every gateway succeeded
/// (diff: and nothing differs); backup and apply: the status code of the first failed
/// exchange; diff: 1 when something differs, 2 when an exchange failed; 66 when a session
/// file cannot be read or written, 69 when backup's search failed or found nobody, 64 for
/// a usage error.
int runFleetCommand(const Invocation& given);

} // namespace kelmotctl
