/*
 * Turns a steady-clock deadline into the millisecond timeout that each system's read and write
 * loops wait with.
 */
#include "platform/SerialPortInternal.h"

namespace kelmot {
namespace SerialPort {

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    // duration_cast truncates, so 2.4 ms left counts as 2 and returns 3.
    return static_cast<int>(left.count()) + 1;
}

} // namespace SerialPort
} // namespace kelmot
