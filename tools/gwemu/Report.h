#pragma once
// The emulator's standard output: the lines tests and users read (services bound, "ready",
// one line per request), all through the core's trace funnel.

#include <string>

namespace gwemu {

/// Writes one line to standard output, every byte outside printable US-ASCII (and every
/// backslash) written as "\xNN".
void report(const std::string& line);
/// Writes one line to standard error, escaped as report() does.
void complain(const std::string& line);

} // namespace gwemu
