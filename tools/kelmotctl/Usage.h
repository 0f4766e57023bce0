#pragma once

#include <string>

namespace kelmotctl {

/// Exit status of a command line that does not parse.
constexpr int kUsageExit = 64;

/// The full --help text.
const char* helpText();

/// Prints "kelmotctl: <problem>" and the usage line on standard error; returns 64.
int usageError(const std::string& problem);

/// The same for a gateway command line, with the gateway command's usage line.
int gatewayUsageError(const std::string& problem);

} // namespace kelmotctl
