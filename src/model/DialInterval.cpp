/*
 * Keeps daily dial windows as a UTC start minute and a duration, converting starts and ends to and
 * from clocks at other offsets. A modulo folds any minute count into 0..1439. Containment, overlap
 * and merging treat a window that runs past midnight as continuing into the next day, and
 * DialIntervalOrder sorts windows by their start on a chosen clock.
 */
#include "model/DialInterval.h"

#include <algorithm>

namespace kelmot {
namespace {

constexpr std::int64_t kDay = DialInterval::kMinutesPerDay;

// Wide arithmetic and a modulo that never goes negative keep any stored or given value
// inside the day instead of overflowing or leaving a negative start behind.
std::int64_t dayMinute(std::int64_t minutes) {
    // For example -30 gives 1410 and 1500 gives 60.
    return ((minutes % kDay) + kDay) % kDay;
}

} // namespace

void DialInterval::set(std::int32_t newStart, std::uint32_t newDuration, std::int32_t offset) {
    // A start of 60 given at offset 120 is stored as 60 - 120 + 1440 = 1380, that is 23:00 UTC.
    std::int64_t shift = offset > 0 ? offset % kDay : static_cast<std::int64_t>(offset);
    start = static_cast<std::int32_t>(dayMinute(newStart - shift + kDay));
    duration = newDuration;
    normalize();
}

void DialInterval::normalize() {
    start = static_cast<std::int32_t>(dayMinute(start));
    if (duration >= static_cast<std::uint32_t>(kDay)) {
        duration = static_cast<std::uint32_t>(kDay);
        start = 0;
    }
}

std::int32_t DialInterval::startAt(std::int32_t offset) const {
    return static_cast<std::int32_t>(dayMinute(std::int64_t{start} + offset));
}

std::int32_t DialInterval::endAt(std::int32_t offset) const {
    return static_cast<std::int32_t>(dayMinute(std::int64_t{start} + duration + offset));
}

bool DialInterval::contains(std::int64_t t) const {
    t = dayMinute(t);
    // A minute before the start is moved into the next day, so a window starting at 1380 and
    // lasting 120 contains minute 30, taken as 1470.
    if (t < start) t += kDay;
    return start <= t && t <= std::int64_t{start} + duration;
}

bool DialInterval::overlaps(const DialInterval& a, const DialInterval& b) {
    return a.contains(b.start) || b.contains(a.start);
}

DialInterval DialInterval::merge(const DialInterval& a, const DialInterval& b) {
    const DialInterval& first = a.contains(b.start) ? a : b;
    const DialInterval& other = &first == &a ? b : a;
    std::int64_t firstEnd = std::int64_t{first.start} + first.duration;
    std::int64_t otherEnd = std::int64_t{other.start} + other.duration;
    // An other window that starts earlier in the day is read as starting on the next day: merging
    // start 1380 for 120 with start 30 for 60 gives ends 1500 and 1530, so the result is start
    // 1380 for 150.
    if (other.start < first.start) otherEnd += kDay;
    std::int64_t length = std::max(firstEnd, otherEnd) - first.start;
    DialInterval result;
    result.start = first.start;
    result.duration = static_cast<std::uint32_t>(std::min<std::int64_t>(length, kDay));
    result.normalize();
    return result;
}

std::string DialInterval::toDialerText() const {
    std::int32_t m = startAt(0);
    std::int32_t h = m / 60;
    std::int32_t mm = m % 60;
    std::string text =
        h == 0 ? std::to_string(mm) : std::to_string(h) + (mm < 10 ? "0" : "") + std::to_string(mm);
    return text + "," + std::to_string(duration);
}

bool DialIntervalOrder::operator()(const DialInterval& a, const DialInterval& b) const {
    std::int32_t startA = a.startAt(offset);
    std::int32_t startB = b.startAt(offset);
    return startA != startB ? startA < startB : a.duration < b.duration;
}

} // namespace kelmot
