#pragma once
// Pause seam: the firmware update's fixed pauses go through here so tests can record them
// instead of waiting.

namespace kelmot {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    /// Blocks the calling thread for `milliseconds` (nothing when it is 0 or less).
    virtual void sleepMs(int milliseconds) = 0;
};

/// The sleeper that really sleeps.
Sleeper& systemSleeper();

} // namespace kelmot
