#pragma once
// What the serial port's shared part gives each system's half; nothing outside the
// platform layer includes it.

#include <chrono>

namespace kelmot {
namespace SerialPort {

/// Whole milliseconds left until `deadline`, rounded up so a wait never ends a fraction of
/// a millisecond early and spins; 0 once it has passed.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

} // namespace SerialPort
} // namespace kelmot
