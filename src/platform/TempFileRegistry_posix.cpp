#include "platform/TempFileRegistry.h"

#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kelmot {
namespace {

constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeAndDie(int number) {
    const int savedErrno = errno;
    TempFileRegistry::unlinkAll();
    errno = savedErrno;
    // SA_RESETHAND has put the default action back; the signal is blocked until this
    // handler returns, and then ends the process with it.
    ::raise(number);
}

sigset_t fatalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : fatalSignals)
        sigaddset(&set, number);
    return set;
}

} // namespace

void TempFileRegistry::removeFile(const char* name) {
    ::unlink(name);
}

void TempFileRegistry::removeOnFatalSignals() {
    for (int number : fatalSignals) {
        struct sigaction current;
        if (::sigaction(number, nullptr, &current) != 0) continue;
        // A shell starts background jobs with SIGINT ignored; they must stay deaf to it.
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = removeAndDie;
        action.sa_flags = SA_RESETHAND;
        action.sa_mask = fatalSet();
        ::sigaction(number, &action, nullptr);
    }
}

TempFileRegistry::SignalHold::SignalHold() {
    const sigset_t set = fatalSet();
    held = ::pthread_sigmask(SIG_BLOCK, &set, &saved) == 0;
}

TempFileRegistry::SignalHold::~SignalHold() {
    if (held) ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

} // namespace kelmot
