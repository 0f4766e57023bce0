/*
 * Holds the state both system halves share, starting with no watched token and no caught signal.
 */
#include "platform/InterruptCancel.h"

#include "platform/InterruptCancelInternal.h"

namespace kelmot {

std::atomic<CancelToken*> InterruptState::watched{nullptr};
std::atomic<int> InterruptState::caught{0};

int InterruptCancel::caughtSignal() {
    return InterruptState::caught.load();
}

} // namespace kelmot
