#include "platform/InterruptCancel.h"

#include "platform/InterruptCancelInternal.h"

namespace kelmot {
namespace {

constexpr int signals[2] = {SIGINT, SIGTERM};

using InterruptState::caught;
using InterruptState::watched;

// What each signal did before, for the second signal, which ends the process that way.
struct sigaction before[2];

int indexOf(int number) {
    return number == SIGINT ? 0 : 1;
}

void cancelOnSignal(int number) {
    if (caught.exchange(number) != 0) {
        // The user asked twice: stop waiting for the run to wind down.
        ::sigaction(number, &before[indexOf(number)], nullptr);
        ::raise(number);
        return;
    }
    // Atomics and a write(): safe in a handler.
    if (CancelToken* token = watched.load()) token->cancel();
}

} // namespace

InterruptCancel::InterruptCancel(std::shared_ptr<CancelToken> given) : token(std::move(given)) {
    caught.store(0);
    watched.store(token.get());
    for (int n = 0; n < 2; ++n) {
        if (::sigaction(signals[n], nullptr, &previous[n]) != 0) continue;
        // A signal the process was started with ignored (a background job's SIGINT) stays
        // ignored.
        if (previous[n].sa_handler == SIG_IGN) continue;
        before[n] = previous[n];
        struct sigaction action {};
        action.sa_handler = cancelOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed[n] = ::sigaction(signals[n], &action, nullptr) == 0;
    }
}

InterruptCancel::~InterruptCancel() {
    for (int n = 0; n < 2; ++n)
        if (installed[n]) ::sigaction(signals[n], &previous[n], nullptr);
    watched.store(nullptr);
}

} // namespace kelmot
