/*
 * The Windows half of the cancel token. The constructor makes a connected pair of loopback UDP
 * sockets, and cancel sends one byte from the sender to the receiver. Waits poll the receiver with
 * WSAPoll, falling back to timed sleeps when the pair could not be made.
 */
#include "platform/CancelToken.h"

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
    // Binding with port 0 lets the system pick a free port. getsockname then reads that port back
    // into local so the sender can connect to it.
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
    // A failed pair leaves both ends NoSocket, which waitFor handles by checking the flag in 20 ms
    // slices.
    makePair(readEnd, writeEnd);
}

CancelToken::~CancelToken() {
    if (readEnd != NoSocket) ::closesocket(static_cast<SOCKET>(readEnd));
    if (writeEnd != NoSocket) ::closesocket(static_cast<SOCKET>(writeEnd));
}

void CancelToken::cancel() {
    // exchange makes only the first cancel send a byte.
    if (requested.exchange(true, std::memory_order_acq_rel)) return;
    if (writeEnd == NoSocket) return;
    const char one = 1;
    ::send(static_cast<SOCKET>(writeEnd), &one, 1, 0);
}

int CancelToken::pollReadable(SocketHandle handle, int timeoutMs) {
    WSAPOLLFD watched{};
    watched.fd = static_cast<SOCKET>(handle);
    watched.events = POLLRDNORM;
    const int ready = ::WSAPoll(&watched, 1, timeoutMs);
    return ready > 0 ? 1 : ready < 0 ? -1 : 0;
}

void CancelToken::sleepSlice(int milliseconds) {
    ::Sleep(static_cast<DWORD>(milliseconds));
}

} // namespace kelmot
