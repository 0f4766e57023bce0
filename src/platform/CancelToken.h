#pragma once
// A request to stop, made on one thread and seen by the waits of another. It is a file
// descriptor that turns readable once cancelled, so a wait puts it into the same poll set
// as its socket or serial line and wakes at once instead of polling a flag between sleeps.

#include <atomic>

namespace kelmot {

/// One cancel request, shared (by std::shared_ptr) between whoever may cancel and the
/// work that watches it. Cancelling is safe from any thread and cannot be taken back.
class CancelToken {
public:
    CancelToken();
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    /// Asks every wait that watches the token to end; later calls change nothing.
    void cancel();
    bool cancelled() const { return requested.load(std::memory_order_acquire); }
    /// A descriptor that becomes readable once cancelled (-1 when none could be made: then
    /// only cancelled() tells, and waits fall back to short slices).
    int waitHandle() const { return readEnd; }

    /// Waits up to `timeoutMs` (negative: without limit) for the cancel; true when
    /// cancelled. A pause that a cancel must cut short uses this instead of a sleep.
    bool waitFor(int timeoutMs) const;

private:
    std::atomic<bool> requested{false};
    int readEnd = -1;
    int writeEnd = -1;
};

} // namespace kelmot
