#include "platform/Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace kelmot {
namespace {

// The local time's distance from UTC in minutes at `t`, daylight saving included.
bool offsetAt(std::time_t t, int& minutes) {
    std::tm local{};
#ifdef _WIN32
    _tzset();
    if (localtime_s(&local, &t) != 0) return false;
    // Reading the local fields back as if they were UTC gives the offset; Windows's tm has
    // no tm_gmtoff.
    minutes = static_cast<int>((_mkgmtime(&local) - t) / 60);
#else
    tzset();
    if (!localtime_r(&t, &local)) return false;
    // tm_gmtoff already includes daylight saving, matching "standard offset + DST hour".
    minutes = static_cast<int>(local.tm_gmtoff / 60);
#endif
    return true;
}

class SystemClock : public Clock {
public:
    std::int64_t now() const override { return static_cast<std::int64_t>(std::time(nullptr)); }

    int localOffsetMinutes() const override {
        std::time_t t = std::time(nullptr);
        // Every dial schedule reset asks, on every worker of a fleet run at once; reading
        // the zone files once a second is plenty to follow a daylight saving change.
        std::lock_guard<std::mutex> hold(cacheLock);
        if (t == cachedAt) return cachedOffset;
        int offset = 0;
        if (!offsetAt(t, offset)) return 0;
        cachedAt = t;
        cachedOffset = offset;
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

bool utcCalendar(std::time_t seconds, std::tm& parts) {
#ifdef _WIN32
    return gmtime_s(&parts, &seconds) == 0;
#else
    return gmtime_r(&seconds, &parts) != nullptr;
#endif
}

const Clock& currentClock() {
    const Clock* clock = installed.load(std::memory_order_acquire);
    return clock ? *clock : systemClock;
}

void setClock(const Clock* clock) {
    installed.store(clock, std::memory_order_release);
}

} // namespace kelmot
