#pragma once
// kelmotctl search: the gateway search from the command line.

#include <string>
#include <vector>

namespace kelmotctl {

/// Runs "search [--address A] [--port P] [--seconds S]" (args[0] is "search"); prints one
/// "MAC TYPE ADDRESS" line per accepted gateway and returns the exit status.
int runSearchCommand(const std::vector<std::string>& args);

} // namespace kelmotctl
