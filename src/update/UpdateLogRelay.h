#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "update/UpdateLogSink.h"

class wxEvtHandler;

namespace kelmot {

/// Carries what an update sequence reports on a worker thread over to a sink on the GUI
/// thread, in the order it was reported. A message box holds the worker until the user
/// has closed it, so nothing the sequence does next overtakes it. Called on the GUI
/// thread itself, it reports straight to the sink.
class UpdateLogRelay : public UpdateLogSink {
public:
    /// `owner` queues the reports on the GUI thread; it and `target` must outlive every
    /// worker that reports here (the owner's pending calls die with it).
    UpdateLogRelay(wxEvtHandler& owner, UpdateLogSink& target);
    ~UpdateLogRelay() override;
    UpdateLogRelay(const UpdateLogRelay&) = delete;
    UpdateLogRelay& operator=(const UpdateLogRelay&) = delete;

    void append(std::string_view text) override;
    /// Only the GUI thread's own runs need it: otherwise the GUI thread paints as it goes.
    void repaint() override;
    void logInfo(std::string_view text) override;
    void showMessage(std::string_view caption, std::string_view text) override;
    void progress(int step, int total, std::string_view name) override;

    /// Runs `work` on the GUI thread after everything reported before it.
    void deliver(std::function<void()> work);
    /// From the GUI thread: runs `act` and queues what it returns as one step, so a worker
    /// reacting to `act` (a stop request) reports after the queued work, never before it.
    void deliverAfter(const std::function<std::function<void()>()>& act);
    /// Releases a worker that waits for a message box and drops whatever is reported from
    /// now on; the owner calls it before it goes away.
    void abandon();

private:
    struct Shared;

    wxEvtHandler& owner;
    UpdateLogSink& target;
    std::shared_ptr<Shared> shared;
};

} // namespace kelmot
