#include "platform/TempFileRegistry.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace kelmot {
namespace {

// A slot is claimed (Free -> Filling) by one thread, which writes the name and publishes
// it (Live). Its owner gives it back (Live -> Free); a handler takes it (Live -> Taken)
// for the unlink, so a name is never rewritten while the handler reads it.
enum SlotState : int { Free, Filling, Live, Taken };

std::atomic<int> states[TempFileRegistry::Capacity];
char names[TempFileRegistry::Capacity][TempFileRegistry::LongestName + 1];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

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
    // A handler that has taken the slot frees it itself once its unlink is done.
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
        ::unlink(names[slot]);
        states[slot].store(Free, std::memory_order_release);
    }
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
