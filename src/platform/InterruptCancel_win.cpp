#include "platform/InterruptCancel.h"

#include "platform/Windows_win.h"

#include "platform/InterruptCancelInternal.h"

namespace kelmot {
namespace {

using InterruptState::caught;
using InterruptState::watched;

int signalFor(DWORD event) {
    return event == CTRL_C_EVENT ? SIGINT : SIGTERM;
}

BOOL WINAPI cancelOnEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    // The user asked twice: not handled here, so the handlers registered before (the
    // temporary-file cleanup, then the system's) end the process.
    if (caught.exchange(signalFor(event)) != 0) return FALSE;
    if (CancelToken* token = watched.load()) token->cancel();
    return TRUE;
}

} // namespace

InterruptCancel::InterruptCancel(std::shared_ptr<CancelToken> given) : token(std::move(given)) {
    caught.store(0);
    watched.store(token.get());
    installed[0] = ::SetConsoleCtrlHandler(cancelOnEvent, TRUE) != 0;
}

InterruptCancel::~InterruptCancel() {
    if (installed[0]) ::SetConsoleCtrlHandler(cancelOnEvent, FALSE);
    watched.store(nullptr);
}

} // namespace kelmot
