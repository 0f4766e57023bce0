#pragma once
// Wall-clock seam: session time stamps and the dial schedule's time-zone offset read
// the time through here, so tests can fix both.

#include <cstdint>
#include <ctime>

namespace kelmot {

class Clock {
public:
    virtual ~Clock() = default;
    /// Seconds since 1 January 1970 UTC.
    virtual std::int64_t now() const = 0;
    /// Minutes the local time is ahead of UTC at this moment, daylight saving included.
    virtual int localOffsetMinutes() const = 0;
};

/// Splits `seconds` since 1970 into calendar fields as UTC, safe from any thread; false
/// when the system cannot.
bool utcCalendar(std::time_t seconds, std::tm& parts);

/// The clock in use: the system clock unless a test installed another.
const Clock& currentClock();

/// Installs a clock (not owned); nullptr restores the system clock.
void setClock(const Clock* clock);

/// A clock that always answers the same values.
class FixedClock : public Clock {
public:
    FixedClock(std::int64_t seconds, int offsetMinutes) : seconds(seconds), offset(offsetMinutes) {}
    std::int64_t now() const override { return seconds; }
    int localOffsetMinutes() const override { return offset; }

private:
    std::int64_t seconds;
    int offset;
};

/// Installs a clock for the lifetime of this object.
class ScopedClock {
public:
    explicit ScopedClock(const Clock& clock) { setClock(&clock); }
    ~ScopedClock() { setClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace kelmot
