#pragma once

#include <cstdint>
#include <string>

namespace kelmot {

/// One daily dial window in minutes after midnight UTC. Once normalised `start` lies in
/// 0..1439 and a window of a day or more is exactly start 0, duration 1440; a window may
/// run past midnight.
struct DialInterval {
    static constexpr std::int32_t kMinutesPerDay = 1440;

    std::int32_t start = 0;
    std::uint32_t duration = 0;

    DialInterval() = default;
    /// Same as set(start, duration, offset).
    DialInterval(std::int32_t start, std::uint32_t duration, std::int32_t offset = 0) {
        set(start, duration, offset);
    }

    /// Stores a window given on a clock `offset` minutes ahead of UTC, as UTC, normalised.
    void set(std::int32_t start, std::uint32_t duration, std::int32_t offset = 0);
    /// `start` into 0..1439; a day or more becomes the whole day.
    void normalize();

    /// The start on a clock `offset` minutes ahead of UTC, in 0..1439.
    std::int32_t startAt(std::int32_t offset) const;
    /// The end on a clock `offset` minutes ahead of UTC, in 0..1439.
    std::int32_t endAt(std::int32_t offset) const;

    /// Whether the minute of the day `t` (taken modulo a day) lies in the window, both
    /// ends included.
    bool contains(std::int64_t t) const;
    /// Whether either window contains the other's start.
    static bool overlaps(const DialInterval& a, const DialInterval& b);
    /// The union of two overlapping windows, normalised.
    static DialInterval merge(const DialInterval& a, const DialInterval& b);

    /// The dialer file form: start as hmm (minutes alone before 1:00), "," and the duration,
    /// e.g. "5,30", "805,60".
    std::string toDialerText() const;

    friend bool operator==(const DialInterval& a, const DialInterval& b) {
        return a.start == b.start && a.duration == b.duration;
    }
    friend bool operator!=(const DialInterval& a, const DialInterval& b) { return !(a == b); }
    /// By start, then duration.
    friend bool operator<(const DialInterval& a, const DialInterval& b) {
        return a.start != b.start ? a.start < b.start : a.duration < b.duration;
    }
};

/// Orders windows by their start on a clock `offset` minutes ahead of UTC, then by
/// duration; offset 0 gives UTC order.
class DialIntervalOrder {
public:
    explicit DialIntervalOrder(std::int32_t offset = 0) : offset(offset) {}
    bool operator()(const DialInterval& a, const DialInterval& b) const;
    std::int32_t getOffset() const { return offset; }

private:
    std::int32_t offset;
};

} // namespace kelmot
