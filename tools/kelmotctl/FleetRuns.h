#pragma once
// kelmotctl backup, apply, diff and rollout: many gateways from one command.

#include "Invocation.h"

namespace kelmotctl {

/// Runs "backup", "apply", "diff" or "rollout", whose words and options CommandLine has
/// read; returns the exit status: 0 when every gateway succeeded (diff: and nothing
/// differs); backup, apply and rollout: the status code of the first failed exchange
/// (rollout: 65 when a package went up unconfirmed); diff: 1 when something differs, 2 when
/// an exchange failed; 66 when a session file cannot be read or written, 69 when backup's
/// search failed or found nobody, 67 when a retry finds nothing to retry, 130 after Ctrl-C,
/// 64 for outputs that land on an input or on each other.
int runFleetCommand(const Invocation& call);

} // namespace kelmotctl
