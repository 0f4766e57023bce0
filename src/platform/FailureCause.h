#pragma once
// What went wrong, in words, where a status code alone would mislead: "Cannot create a
// temporary file in /x: Permission denied" says more than "no room". Kept per thread, as
// the work it explains runs on one thread (a worker of the window, or kelmotctl's own).

#include <string>

namespace kelmot {

/// Keeps `text` as this thread's failure cause, replacing an earlier one.
void noteFailureCause(std::string text);

/// This thread's failure cause (empty when none), which is then cleared.
std::string takeFailureCause();

} // namespace kelmot
