/*
 * Implements the loop's single thread: fd watches sit in a map keyed by descriptor, and one-shot
 * timers sit in a map by id plus a multimap ordered by due time. Each pass of run() builds a
 * pollfd list from the unpaused watches and polls with a timeout bounded by the next timer. It
 * then dispatches the handlers and fires the due timers. Watches and timers draw from the same
 * counter nextSerial, so a serial names one registration, and results or resumes that belong to an
 * earlier use of a reused fd number are ignored.
 */
#include "EventLoop.h"

#include <cerrno>
#include <utility>
#include <vector>

namespace gwemu {

void EventLoop::watch(int fd, short events, IoHandler handler) {
    // A fresh serial on every watch, even of an fd already watched, makes any pending pause resume
    // or poll result from the earlier registration stop matching.
    watches[fd] = Watch{events, nextSerial++, std::move(handler)};
}

void EventLoop::setEvents(int fd, short events) {
    auto found = watches.find(fd);
    if (found != watches.end()) found->second.events = events;
}

void EventLoop::unwatch(int fd) {
    watches.erase(fd);
}

void EventLoop::pause(int fd, Clock::duration delay) {
    auto found = watches.find(fd);
    // A paused fd already has events 0, so a second pause returns here rather than saving 0 as the
    // events to restore.
    if (found == watches.end() || found->second.events == 0) return;
    const short events = found->second.events;
    const std::uint64_t serial = found->second.serial;
    found->second.events = 0;
    after(delay, [this, fd, serial, events] {
        // The fd may have been closed, and its number reused, meanwhile.
        auto again = watches.find(fd);
        if (again != watches.end() && again->second.serial == serial) again->second.events = events;
    });
}

std::uint64_t EventLoop::after(Clock::duration delay, std::function<void()> callback) {
    // Timer ids come from the same counter as watch serials, so no id is ever 0 and none repeats.
    std::uint64_t id = nextSerial++;
    Clock::time_point when = Clock::now() + delay;
    timers[id] = Timer{when, std::move(callback)};
    timerQueue.emplace(when, id);
    return id;
}

void EventLoop::cancelTimer(std::uint64_t id) {
    auto found = timers.find(id);
    if (found == timers.end()) return;
    // Every connection arms and cancels idle timers; none may linger in the queue.
    auto range = timerQueue.equal_range(found->second.when);
    for (auto entry = range.first; entry != range.second; ++entry) {
        if (entry->second == id) {
            timerQueue.erase(entry);
            break;
        }
    }
    timers.erase(found);
}

int EventLoop::nextTimeoutMs() const {
    // With no timers, poll() still wakes once a second, so a stop() made by a handler is noticed.
    if (timerQueue.empty()) return 1000;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(timerQueue.begin()->first -
                                                                      Clock::now());
    if (wait.count() <= 0) return 0;
    // duration_cast truncates, so 1 ms is added: with 2.7 ms left it waits 3 rather than 2, and
    // poll() does not return just before the timer is due and spin.
    return wait.count() > 1000 ? 1000 : static_cast<int>(wait.count()) + 1;
}

void EventLoop::runDueTimers() {
    auto now = Clock::now();
    while (!timerQueue.empty() && timerQueue.begin()->first <= now && !stopping) {
        std::uint64_t id = timerQueue.begin()->second;
        // The entry leaves both containers before its callback runs, so the callback may arm or
        // cancel timers, its own id included, without invalidating this loop.
        timerQueue.erase(timerQueue.begin());
        auto found = timers.find(id);
        if (found == timers.end()) continue;
        auto callback = std::move(found->second.callback);
        timers.erase(found);
        callback();
    }
}

void EventLoop::run() {
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> serials;
    while (!stopping) {
        fds.clear();
        serials.clear();
        for (const auto& entry : watches) {
            // A paused fd is left out altogether: poll() reports errors whatever the events.
            if (entry.second.events == 0) continue;
            fds.push_back(pollfd{entry.first, entry.second.events, 0});
            serials.push_back(entry.second.serial);
        }
        int ready = ::poll(fds.data(), fds.size(), nextTimeoutMs());
        // EINTR from a signal only skips to the timers; any other poll() failure ends run().
        if (ready < 0 && errno != EINTR) break;
        for (std::size_t i = 0; ready > 0 && i < fds.size() && !stopping; ++i) {
            if (fds[i].revents == 0) continue;
            // A handler may have closed this fd and another may have reused the number.
            auto found = watches.find(fds[i].fd);
            if (found == watches.end() || found->second.serial != serials[i]) continue;
            // The handler is copied because it may unwatch its own fd, which would destroy the
            // std::function stored in the map while it runs.
            IoHandler handler = found->second.handler;
            handler(fds[i].revents);
        }
        // Timers run after the I/O handlers on every pass, whether or not poll() timed out.
        runDueTimers();
    }
}

} // namespace gwemu
