#include "platform/CancelToken.h"

#include <chrono>

#include "platform/Windows_win.h"

namespace kelmot {
namespace {

// WSAPoll watches sockets only, so the token is a datagram socket on loopback that the
// canceller sends one byte to: it stays readable (nobody reads it) for every later wait.
bool makePair(SocketHandle& readEnd, SocketHandle& writeEnd) {
    if (!winsockReady()) return false;
    SOCKET receiver = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    SOCKET sender = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof local;
    const bool made = receiver != INVALID_SOCKET && sender != INVALID_SOCKET &&
                      ::bind(receiver, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                      ::getsockname(receiver, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
                      ::connect(sender, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    if (!made) {
        if (receiver != INVALID_SOCKET) ::closesocket(receiver);
        if (sender != INVALID_SOCKET) ::closesocket(sender);
        return false;
    }
    readEnd = static_cast<SocketHandle>(receiver);
    writeEnd = static_cast<SocketHandle>(sender);
    return true;
}

} // namespace

CancelToken::CancelToken() {
    makePair(readEnd, writeEnd);
}

CancelToken::~CancelToken() {
    if (readEnd != NoSocket) ::closesocket(static_cast<SOCKET>(readEnd));
    if (writeEnd != NoSocket) ::closesocket(static_cast<SOCKET>(writeEnd));
}

void CancelToken::cancel() {
    if (requested.exchange(true, std::memory_order_acq_rel)) return;
    if (writeEnd == NoSocket) return;
    const char one = 1;
    ::send(static_cast<SOCKET>(writeEnd), &one, 1, 0);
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
        if (readEnd == NoSocket) {
            // No socket: wake in short slices to look at the flag.
            ::Sleep(static_cast<DWORD>(left < 0 || left > 20 ? 20 : left));
            continue;
        }
        WSAPOLLFD watched{};
        watched.fd = static_cast<SOCKET>(readEnd);
        watched.events = POLLRDNORM;
        const int ready = ::WSAPoll(&watched, 1, left);
        if (ready > 0) return true;
        if (ready < 0) return cancelled();
    }
}

} // namespace kelmot
