/*
 * The platform-neutral wait for a cancel, shared by both platform files.
 */
#include "platform/CancelToken.h"

#include <chrono>

namespace kelmot {

bool CancelToken::waitFor(int timeoutMs) const {
    using Clock = std::chrono::steady_clock;
    // A negative timeout sets no deadline, and left stays -1, so the poll waits without limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (cancelled()) return true;
        int left = -1;
        if (timeoutMs >= 0) {
            const auto rest =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Once the deadline has passed, a cancel made at the last moment still counts.
            if (rest.count() <= 0) return cancelled();
            left = static_cast<int>(rest.count());
        }
        if (readEnd == NoSocket) {
            // No handle: wake in short slices to look at the flag.
            sleepSlice(left < 0 || left > 20 ? 20 : left);
            continue;
        }
        const int ready = pollReadable(readEnd, left);
        if (ready > 0) return true;
        // On poll failure the flag decides, rather than looping again on a handle that failed.
        if (ready < 0) return cancelled();
    }
}

} // namespace kelmot
