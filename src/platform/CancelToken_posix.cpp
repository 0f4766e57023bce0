#include "platform/CancelToken.h"

#include <cerrno>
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

int CancelToken::pollReadable(SocketHandle handle, int timeoutMs) {
    pollfd watched{handle, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeoutMs);
    if (ready > 0) return 1;
    // A signal cut the wait short: the caller waits again for the time left.
    return ready < 0 && errno != EINTR ? -1 : 0;
}

void CancelToken::sleepSlice(int milliseconds) {
    ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

} // namespace kelmot
