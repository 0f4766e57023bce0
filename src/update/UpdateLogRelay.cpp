/*
 * Forwards sink calls from worker threads to the GUI thread through the owner's CallAfter queue,
 * and calls the target directly when already on the GUI thread. A shared lock guards the abandoned
 * flag, so once abandon returns nothing more is queued and any worker waiting on a message box
 * wakes.
 */
#include "update/UpdateLogRelay.h"

#include <condition_variable>
#include <mutex>
#include <string>

#include <wx/event.h>
#include <wx/thread.h>

namespace kelmot {

// Held through a shared pointer, so a queued message-box call can still signal it after the relay
// is gone.
struct UpdateLogRelay::Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool abandoned = false;
};

UpdateLogRelay::UpdateLogRelay(wxEvtHandler& owner, UpdateLogSink& target)
    : owner(owner), target(target), shared(std::make_shared<Shared>()) {}

UpdateLogRelay::~UpdateLogRelay() {
    abandon();
}

void UpdateLogRelay::deliver(std::function<void()> work) {
    if (wxIsMainThread()) {
        work();
        return;
    }
    // Queued under the lock, so nothing slips in after abandon() has returned.
    std::lock_guard<std::mutex> held(shared->lock);
    if (!shared->abandoned) owner.CallAfter(std::move(work));
}

void UpdateLogRelay::deliverAfter(const std::function<std::function<void()>()>& act) {
    // The worker queues under the same lock, so whatever it reports once it has seen `act`
    // comes after `work`.
    std::lock_guard<std::mutex> held(shared->lock);
    std::function<void()> work = act();
    if (!shared->abandoned) owner.CallAfter(std::move(work));
}

void UpdateLogRelay::abandon() {
    std::lock_guard<std::mutex> held(shared->lock);
    shared->abandoned = true;
    shared->changed.notify_all();
}

void UpdateLogRelay::append(std::string_view text) {
    // The text is copied into the lambda, since the caller's view may not outlive the queued call.
    deliver([&sink = target, line = std::string(text)] { sink.append(line); });
}

void UpdateLogRelay::repaint() {
    // Off the GUI thread, the request is dropped.
    if (wxIsMainThread()) target.repaint();
}

void UpdateLogRelay::logInfo(std::string_view text) {
    deliver([&sink = target, line = std::string(text)] { sink.logInfo(line); });
}

void UpdateLogRelay::progress(int step, int total, std::string_view name) {
    deliver([&sink = target, step, total, stepName = std::string(name)] {
        sink.progress(step, total, stepName);
    });
}

void UpdateLogRelay::showMessage(std::string_view caption, std::string_view text) {
    if (wxIsMainThread()) {
        target.showMessage(caption, text);
        return;
    }
    // A heap flag shared with the queued call, set once the box has been closed.
    auto closed = std::make_shared<bool>(false);
    std::unique_lock<std::mutex> held(shared->lock);
    if (shared->abandoned) return;
    owner.CallAfter([&sink = target, state = shared, closed, title = std::string(caption),
                     message = std::string(text)] {
        sink.showMessage(title, message);
        std::lock_guard<std::mutex> done(state->lock);
        *closed = true;
        state->changed.notify_all();
    });
    // Waits until the GUI thread has closed the box or abandon releases the worker.
    shared->changed.wait(held, [&] { return *closed || shared->abandoned; });
}

} // namespace kelmot
