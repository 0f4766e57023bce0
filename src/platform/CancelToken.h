#pragma once
// A request to stop, made on one thread and seen by the waits of another. It is a handle
// that turns readable once cancelled (an eventfd on POSIX, a loopback datagram socket on
// Windows, where a wait can only watch sockets), so a wait puts it into the same poll set
// as its socket or serial line and wakes at once instead of polling a flag between sleeps.

#include <atomic>

#include "platform/SocketHandle.h"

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
    /// A handle that becomes readable once cancelled (NoSocket when none could be made:
    /// then only cancelled() tells, and waits fall back to short slices).
    SocketHandle waitHandle() const { return readEnd; }

    /// Waits up to `timeoutMs` (negative: without limit) for the cancel; true when
    /// cancelled. A pause that a cancel must cut short uses this instead of a sleep.
    bool waitFor(int timeoutMs) const;

private:
    /// Waits up to `timeoutMs` (negative: without limit) for `handle` to turn readable:
    /// 1 readable, 0 not yet (the time ran out or a signal cut the wait short), -1 failure.
    static int pollReadable(SocketHandle handle, int timeoutMs);
    /// Sleeps `milliseconds`; a signal may cut it short, so a cancel made by a signal
    /// handler is seen at once.
    static void sleepSlice(int milliseconds);

    std::atomic<bool> requested{false};
    SocketHandle readEnd = NoSocket;
    SocketHandle writeEnd = NoSocket;
};

} // namespace kelmot
