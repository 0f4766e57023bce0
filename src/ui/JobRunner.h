#pragma once
// The one way the window runs work off its GUI thread: gateway exchanges (behind a modal
// progress window) and the firmware update (behind its own non-modal window) alike.

#include <functional>
#include <memory>
#include <thread>

#include "ui/JobResult.h"

namespace kelmot {

/// Runs one piece of work at a time on a worker thread. The work holds copies of
/// everything it uses and returns a JobResult; the GUI thread joins the worker before it
/// sees that result, and releases the work (and what it holds) only then, on its own
/// thread, so objects of the GUI library die where they were made.
class JobRunner {
public:
    using Work = std::function<JobResult()>;
    /// Called on the GUI thread with the result, after the worker was joined.
    using Finished = std::function<void(const JobResult&)>;
    /// How the worker's end reaches the GUI thread. By default it is queued on the
    /// application; a window whose worker reports through a queue of its own passes that
    /// queue, so the end arrives after every report made before it.
    using Post = std::function<void(std::function<void()>)>;

    explicit JobRunner(Post post = {});
    /// Waits for a running worker, as join() does.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    /// Starts `work` on a worker thread (from the GUI thread); false, starting nothing,
    /// while another one runs. `finished` gets the result once the worker is joined.
    bool start(Work work, Finished finished);
    /// Whether a worker was started and its end not yet handled.
    bool running() const { return state != nullptr; }
    /// Waits for a running worker and releases its work; its end is then never reported.
    /// Whoever owns the runner asks the work to stop first (its cancel token).
    void join();

private:
    struct State;

    void finish(const std::shared_ptr<State>& ended, const JobResult& result);

    Post post;
    std::shared_ptr<State> state;
    std::thread worker;
};

} // namespace kelmot
