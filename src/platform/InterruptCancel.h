#pragma once
// Ctrl-C as a request to stop rather than an end: while a long run watches a cancel token,
// SIGINT and SIGTERM cancel it, so every wait ends at once and the run can still report
// what it finished; a second signal ends the process as before. On Windows Ctrl-C counts as
// SIGINT and Ctrl-Break or closing the console as SIGTERM.

#include <signal.h>

#include <memory>

#include "platform/CancelToken.h"

namespace kelmot {

/// Holds SIGINT and SIGTERM for one cancel token while it lives. One at a time.
class InterruptCancel {
public:
    explicit InterruptCancel(std::shared_ptr<CancelToken> token);
    ~InterruptCancel();
    InterruptCancel(const InterruptCancel&) = delete;
    InterruptCancel& operator=(const InterruptCancel&) = delete;

    /// The signal that cancelled the token, 0 while none came.
    static int caughtSignal();

private:
    std::shared_ptr<CancelToken> token;
#ifdef _WIN32
    bool installed[1] = {false};
#else
    struct sigaction previous[2];
    bool installed[2] = {false, false};
#endif
};

} // namespace kelmot
