#include "ui/JobRunner.h"

#include <utility>

#include <wx/app.h>

namespace kelmot {

/// One run: the work and whom to tell. Only the GUI thread touches `runner` and
/// `finished`; the worker only calls `work`.
struct JobRunner::State {
    Work work;
    Finished finished;
    JobRunner* runner = nullptr; ///< null once the runner has gone or moved on
};

JobRunner::JobRunner(Post post) : post(std::move(post)) {
    if (!this->post)
        this->post = [](std::function<void()> call) { wxTheApp->CallAfter(std::move(call)); };
}

JobRunner::~JobRunner() {
    join();
}

void JobRunner::join() {
    if (!state) return;
    state->runner = nullptr;
    if (worker.joinable()) worker.join();
    // Released here, on the GUI thread, whatever the work held.
    state->work = nullptr;
    state.reset();
}

bool JobRunner::start(Work work, Finished finished) {
    if (running()) return false;
    state = std::make_shared<State>();
    state->work = std::move(work);
    state->finished = std::move(finished);
    state->runner = this;
    worker = std::thread([run = state, post = post]() {
        JobResult result;
        try {
            result = run->work();
        } catch (...) {
            // Nothing the work calls throws on purpose; an allocation failure ends it.
            result = JobResult{JobResult::Aborted, {}};
        }
        post([run, result]() {
            if (run->runner) run->runner->finish(run, result);
        });
    });
    return true;
}

void JobRunner::finish(const std::shared_ptr<State>& ended, const JobResult& result) {
    if (ended != state) return;
    worker.join();
    ended->runner = nullptr;
    ended->work = nullptr;
    Finished finished = std::move(ended->finished);
    state.reset();
    // Last: the caller may start the next job from here.
    if (finished) finished(result);
}

} // namespace kelmot
