#pragma once
// Whether a window can be opened at all. On Linux a process started from a text console,
// a service or a plain ssh session has no display, and the toolkit would only print its
// own cryptic failure; Windows always has a desktop for an interactive program.

#include <string>

namespace kelmot {
namespace Desktop {

/// True when the process can reach a display to open a window on.
bool available();

/// What to tell the user when available() is false: how to get a display.
std::string advice();

} // namespace Desktop
} // namespace kelmot
