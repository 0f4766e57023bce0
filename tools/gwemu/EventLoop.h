#pragma once
// The emulator's single thread: one poll() over every socket, pty and pipe, plus one-shot
// timers, so hundreds of gateways cost no threads and no locks.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace gwemu {

class EventLoop {
public:
    using Clock = std::chrono::steady_clock;
    using IoHandler = std::function<void(short revents)>;

    /// Calls `handler` with the poll result whenever `fd` reports one of `events`;
    /// watching an fd again replaces its handler.
    void watch(int fd, short events, IoHandler handler);
    /// Changes the events of a watched fd (POLLOUT on while output is queued).
    void setEvents(int fd, short events);
    /// Forgets the fd; safe from inside any handler.
    void unwatch(int fd);
    /// Leaves the fd out of poll() for `delay`, then watches it for its events again; for a
    /// listener that cannot accept now (out of descriptors) and would otherwise keep poll()
    /// returning at once. Nothing happens when the fd is already paused.
    void pause(int fd, Clock::duration delay);

    /// Runs `callback` once after `delay`; returns an id for cancelTimer.
    std::uint64_t after(Clock::duration delay, std::function<void()> callback);
    void cancelTimer(std::uint64_t id);

    /// Runs until stop(); returns at once when stop() was called before.
    void run();
    void stop() { stopping = true; }

private:
    struct Watch {
        short events;
        std::uint64_t serial;
        IoHandler handler;
    };
    int nextTimeoutMs() const;
    void runDueTimers();

    std::map<int, Watch> watches;
    struct Timer {
        Clock::time_point when;
        std::function<void()> callback;
    };
    std::multimap<Clock::time_point, std::uint64_t> timerQueue;
    std::map<std::uint64_t, Timer> timers;
    std::uint64_t nextSerial = 1;
    bool stopping = false;
};

} // namespace gwemu
