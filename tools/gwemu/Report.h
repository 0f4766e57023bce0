#pragma once
// The emulator's standard output: the lines tests and users read (services bound, "ready",
// one line per request), all through the core's trace funnel.

#include <string>

namespace gwemu {

/// Writes one line to standard output.
void report(const std::string& line);
/// Writes one line to standard error.
void complain(const std::string& line);

} // namespace gwemu
