#include "platform/TempFileRegistry.h"

#include "platform/Windows_win.h"

#include <atomic>
#include <cstring>

namespace kelmot {
namespace {

// The same slot life as on POSIX: claimed (Free -> Filling) by one thread, published
// (Live), given back by its owner (Live -> Free) or taken by the handler (Live -> Taken).
enum SlotState : int { Free, Filling, Live, Taken };

std::atomic<int> states[TempFileRegistry::Capacity];
char names[TempFileRegistry::Capacity][TempFileRegistry::LongestName + 1];

// A console control handler runs on a thread of its own, not in the middle of another
// thread's code, so a hold is a lock that the handler takes too: it then never runs between
// a file's creation and its listing.
CRITICAL_SECTION& holdLock() {
    static CRITICAL_SECTION lock;
    static const bool ready = (::InitializeCriticalSection(&lock), true);
    (void)ready;
    return lock;
}

BOOL WINAPI removeAndEnd(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        ::EnterCriticalSection(&holdLock());
        TempFileRegistry::unlinkAll();
        ::LeaveCriticalSection(&holdLock());
        break;
    default:
        break;
    }
    // Not handled: the next handler, in the end the system's, ends the process.
    return FALSE;
}

} // namespace

int TempFileRegistry::add(const std::string& name) {
    if (name.empty() || name.size() > LongestName || name.find('\0') != std::string::npos)
        return -1;
    for (std::size_t slot = 0; slot < Capacity; ++slot) {
        int expected = Free;
        if (!states[slot].compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        std::memcpy(names[slot], name.c_str(), name.size() + 1);
        states[slot].store(Live, std::memory_order_release);
        return static_cast<int>(slot);
    }
    return -1;
}

void TempFileRegistry::forget(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= Capacity) return;
    int expected = Live;
    states[slot].compare_exchange_strong(expected, Free, std::memory_order_release);
}

std::size_t TempFileRegistry::count() {
    std::size_t listed = 0;
    for (const auto& state : states)
        if (state.load(std::memory_order_acquire) == Live) ++listed;
    return listed;
}

void TempFileRegistry::unlinkAll() {
    for (std::size_t slot = 0; slot < Capacity; ++slot) {
        int expected = Live;
        if (!states[slot].compare_exchange_strong(expected, Taken, std::memory_order_acquire))
            continue;
        ::DeleteFileA(names[slot]);
        states[slot].store(Free, std::memory_order_release);
    }
}

void TempFileRegistry::removeOnFatalSignals() {
    holdLock();
    ::SetConsoleCtrlHandler(removeAndEnd, TRUE);
}

TempFileRegistry::SignalHold::SignalHold() {
    ::EnterCriticalSection(&holdLock());
    held = true;
}

TempFileRegistry::SignalHold::~SignalHold() {
    if (held) ::LeaveCriticalSection(&holdLock());
}

} // namespace kelmot
