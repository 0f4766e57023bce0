#pragma once
// Readers of command-line values and the exit status rule shared by kelmotctl's commands.

#include <cstdint>
#include <string>

namespace kelmotctl {

/// Four decimal numbers 0 to 255 joined by dots, nothing else, into `address` (host byte
/// order); false (untouched) otherwise.
bool parseDottedQuad(const std::string& text, std::uint32_t& address);

/// Decimal digits only, at most `largest`.
bool parseUnsigned(const std::string& text, unsigned long largest, unsigned long& value);

/// A positive number of seconds, fractions allowed, into whole milliseconds (at least 1).
bool parseSeconds(const std::string& text, int& milliseconds);

/// A status code as an exit status: codes outside 0 to 255 become 255, so a gateway's code
/// never wraps round to success.
int exitStatusOf(int status);

} // namespace kelmotctl
