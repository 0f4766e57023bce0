#include "platform/CancelToken.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace kelmot {

CancelToken::CancelToken() {
    // One eventfd serves as both ends; it never blocks the canceller.
    readEnd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    writeEnd = readEnd;
}

CancelToken::~CancelToken() {
    if (readEnd >= 0) ::close(readEnd);
}

void CancelToken::cancel() {
    if (requested.exchange(true, std::memory_order_acq_rel)) return;
    if (writeEnd < 0) return;
    const std::uint64_t one = 1;
    // The counter stays non-zero (nobody reads it), so the descriptor stays readable for
    // every wait that comes later too.
    while (::write(writeEnd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

bool CancelToken::waitFor(int timeoutMs) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (cancelled()) return true;
        int left = -1;
        if (timeoutMs >= 0) {
            const auto rest =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (rest.count() <= 0) return cancelled();
            left = static_cast<int>(rest.count());
        }
        if (readEnd < 0) {
            // No descriptor: wake in short slices to look at the flag.
            const int slice = left < 0 || left > 20 ? 20 : left;
            ::usleep(static_cast<useconds_t>(slice) * 1000);
            continue;
        }
        pollfd watched{readEnd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, left);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return cancelled();
    }
}

} // namespace kelmot
