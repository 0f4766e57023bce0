#include "ui/GatewayJob.h"

#include <chrono>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "gateway/FailureText.h"
#include "platform/FailureCause.h"
#include "protocol/GatewayMessage.h"
#include "ui/JobRunner.h"

namespace kelmot {
namespace {

// The window the user sees while a job runs. It never closes by itself: the job ends it
// when the worker has reported, so the worker never outlives the objects it was given.
class ProgressWindow : public wxDialog {
public:
    ProgressWindow(wxWindow* parent, const wxString& text, std::shared_ptr<CancelToken> token)
        : wxDialog(parent, wxID_ANY, "Kelmot", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU, GatewayJob::WindowName),
          cancel(std::move(token)), started(std::chrono::steady_clock::now()), ticker(this) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 10);
        elapsed = new wxStaticText(this, wxID_ANY, elapsedText(0));
        top->Add(elapsed, 0, wxLEFT | wxRIGHT, 10);
        cancelButton = new wxButton(this, wxID_CANCEL, "Cancel");
        top->Add(cancelButton, 0, wxALL | wxALIGN_RIGHT, 10);
        SetSizerAndFit(top);
        CentreOnParent();

        cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { requestCancel(); });
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            if (event.CanVeto()) event.Veto();
            requestCancel();
        });
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { showElapsed(); });
        ticker.Start(250);
    }

    void requestCancel() {
        cancel->cancel();
        cancelButton->Disable();
        elapsed->SetLabel("Cancelling...");
    }

private:
    static wxString elapsedText(long seconds) { return wxString::Format("%ld s elapsed", seconds); }
    void showElapsed() {
        if (cancel->cancelled()) return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count();
        elapsed->SetLabel(elapsedText(static_cast<long>(seconds)));
    }

    std::shared_ptr<CancelToken> cancel;
    std::chrono::steady_clock::time_point started;
    wxTimer ticker;
    wxStaticText* elapsed = nullptr;
    wxButton* cancelButton = nullptr;
};

int jobsRunning = 0; // GUI thread only

} // namespace

bool GatewayJob::running() {
    return jobsRunning > 0;
}

wxString GatewayJob::busyText(const Ipv4Address& address) {
    return wxString::Format("Waiting for the gateway at %s...", address.toString());
}

JobResult GatewayJob::run(wxWindow* parent, const GatewayLink& link, const Ipv4Address& address,
                          const Work& work) {
    std::shared_ptr<CancelToken> token;
    const GatewayLink own = link.cancellable(token);
    JobResult result;
    bool finished = false;
    wxEventLoopBase* waiting = nullptr;

    JobRunner runner;
    runner.start(
        [own, work]() {
            JobResult done;
            try {
                done.status = work(own);
            } catch (...) {
                // Nothing of the core throws on purpose; an allocation failure ends the job.
                done.status = GwStatus::InternalError;
            }
            // The core notes its words on the thread that did the work.
            done.cause = takeFailureCause();
            return done;
        },
        [&](const JobResult& ended) {
            result = ended;
            finished = true;
            if (waiting && waiting->IsRunning()) waiting->ScheduleExit();
        });

    {
        wxWindow* owner = parent ? wxGetTopLevelParent(parent) : wxTheApp->GetTopWindow();
        ProgressWindow window(owner, busyText(address), token);
        // Application-modal without ShowModal: every other window is disabled, the loop
        // below runs until the worker reports, and nothing else can start an exchange.
        wxWindowDisabler others(&window);
        window.Show();
        wxGUIEventLoop loop;
        waiting = &loop;
        ++jobsRunning;
        if (!finished) loop.Run();
        --jobsRunning;
        waiting = nullptr;
    }

    if (token->cancelled() && result.status == GwStatus::Cancelled) {
        wxLogMessage("Cancelled while waiting for the gateway at %s", address.toString());
        return JobResult{GwStatus::Cancelled, {}};
    }
    if (result.succeeded()) return JobResult{};
    if (result.cause.empty()) result.cause = describeFailure(result.status, own);
    // Ahead of the caller's own line about the failed status, in the Status box.
    if (!result.cause.empty()) wxLogError("%s", wxString::FromUTF8(result.cause));
    return result;
}

} // namespace kelmot
