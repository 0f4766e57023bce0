/*
 * Backs the clock seam with std::chrono::steady_clock, truncated to whole milliseconds; one
 * function-local instance serves every caller.
 */
#include "platform/MonotonicClock.h"

#include <chrono>

namespace kelmot {
namespace {

class SteadyClock : public MonotonicClock {
public:
    std::int64_t milliseconds() const override {
        auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
        // duration_cast truncates, so 1999.9 ms reads as 1999.
        return std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
    }
};

} // namespace

const MonotonicClock& systemMonotonicClock() {
    static const SteadyClock clock;
    return clock;
}

} // namespace kelmot
