#pragma once
// Elapsed-time seam: waits that give up after a limit measure it here, so tests can let
// minutes pass without waiting for them.

#include <cstdint>

namespace kelmot {

class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;
    /// Milliseconds since an arbitrary fixed start; never goes backwards.
    virtual std::int64_t milliseconds() const = 0;
};

/// The steady clock of the host.
const MonotonicClock& systemMonotonicClock();

} // namespace kelmot
