#include "platform/Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace kelmot {
namespace {

class SystemClock : public Clock {
public:
    std::int64_t now() const override { return static_cast<std::int64_t>(std::time(nullptr)); }

    int localOffsetMinutes() const override {
        std::time_t t = std::time(nullptr);
        // Every dial schedule reset asks, on every worker of a fleet run at once; reading
        // the zone files once a second is plenty to follow a daylight saving change.
        std::lock_guard<std::mutex> hold(cacheLock);
        if (t == cachedAt) return cachedOffset;
        std::tm local{};
        tzset();
        if (!localtime_r(&t, &local)) return 0;
        cachedAt = t;
        // tm_gmtoff already includes daylight saving, matching "standard offset + DST hour".
        cachedOffset = static_cast<int>(local.tm_gmtoff / 60);
        return cachedOffset;
    }

private:
    mutable std::mutex cacheLock;
    mutable std::time_t cachedAt = -1;
    mutable int cachedOffset = 0;
};

const SystemClock systemClock;
std::atomic<const Clock*> installed{nullptr};

} // namespace

const Clock& currentClock() {
    const Clock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : systemClock;
}

void setClock(const Clock* clock) {
    installed.store(clock, std::memory_order_release);
}

} // namespace kelmot
