#pragma once

#include <string>
#include <vector>

#include "Invocation.h"

namespace kelmotctl {

/// Whether `name` is one of the gateway commands ("reboot", "sysinfo", ...).
bool isGatewayCommand(const std::string& name);

/// Every gateway command's name.
std::vector<std::string> gatewayCommandNames();

/// One exchange with `call.gateway`: the gateway command `call.command` with its arguments.
/// Returns the exchange's status code (0 success), 64 for arguments that do not parse, 66
/// for a session file that cannot be read or lacks the device named.
int runGatewayCommand(const Invocation& call);

} // namespace kelmotctl
