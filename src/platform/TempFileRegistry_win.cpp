#include "platform/TempFileRegistry.h"

#include "platform/WidePath_win.h"
#include "platform/Windows_win.h"

namespace kelmot {
namespace {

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

void TempFileRegistry::removeFile(const char* name) {
    // The console handler runs on a thread of its own, where converting the name is safe.
    ::DeleteFileW(widen(name).c_str());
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
