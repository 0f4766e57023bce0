#pragma once

#include <string>

namespace kelmotctl {

/// The full --help text.
const char* helpText();

/// Prints "kelmotctl: <problem>" and a usage line pointing to --help on standard error;
/// returns 64.
int usageError(const std::string& problem);

} // namespace kelmotctl
