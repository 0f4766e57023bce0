#include "ui/GatewayJob.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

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

namespace kelmot {
namespace {

// What the worker hands back; only the GUI thread reads or writes it.
struct JobState {
    int status = GwStatus::NoError;
    std::string cause; ///< the words for a failure that its status code cannot give
    bool finished = false;
    wxEventLoopBase* loop = nullptr;
};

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

} // namespace

namespace {
// GUI thread only.
int jobsRunning = 0;
wxString failureCause; // GatewayJob::lastFailureCause
} // namespace

bool GatewayJob::running() {
    return jobsRunning > 0;
}

const wxString& GatewayJob::lastFailureCause() {
    return failureCause;
}

wxString GatewayJob::busyText(const Ipv4Address& address) {
    return wxString::Format("Waiting for the gateway at %s...", address.toString());
}

int GatewayJob::run(wxWindow* parent, const GatewayLink& link, const Ipv4Address& address,
                    const Work& work) {
    std::shared_ptr<CancelToken> token;
    const GatewayLink own = link.cancellable(token);
    auto state = std::make_shared<JobState>();

    std::thread worker([state, own, work]() {
        int status = GwStatus::InternalError;
        try {
            status = work(own);
        } catch (...) {
            // Nothing of the core throws on purpose; an allocation failure ends the job.
        }
        std::string cause = takeFailureCause();
        wxTheApp->CallAfter([state, status, cause]() {
            state->status = status;
            state->cause = cause;
            state->finished = true;
            if (state->loop && state->loop->IsRunning()) state->loop->ScheduleExit();
        });
    });

    {
        wxWindow* owner = parent ? wxGetTopLevelParent(parent) : wxTheApp->GetTopWindow();
        ProgressWindow window(owner, busyText(address), token);
        // Application-modal without ShowModal: every other window is disabled, the loop
        // below runs until the worker reports, and nothing else can start an exchange.
        wxWindowDisabler others(&window);
        window.Show();
        wxGUIEventLoop loop;
        state->loop = &loop;
        ++jobsRunning;
        if (!state->finished) loop.Run();
        --jobsRunning;
        state->loop = nullptr;
    }
    worker.join();

    if (token->cancelled() && state->status == GwStatus::Cancelled) {
        failureCause.clear();
        wxLogMessage("Cancelled while waiting for the gateway at %s", address.toString());
        return GwStatus::Cancelled;
    }
    failureCause.clear();
    if (state->status != GwStatus::NoError) {
        const std::string cause =
            state->cause.empty() ? describeFailure(state->status, own) : state->cause;
        failureCause = wxString::FromUTF8(cause);
        // Ahead of the caller's own line about the failed status, in the Status box.
        if (!failureCause.empty()) wxLogError("%s", failureCause);
    }
    return state->status;
}

int GatewayJob::fetchInto(wxWindow* parent, const GatewayLink& link, const Ipv4Address& address,
                          const Device& device, const Fetch& fetch, Device& fetched) {
    // The worker fills a copy the GUI thread does not look at until the job is over.
    Device copy = device;
    const int status = run(parent, link, address, [&copy, &fetch, address](const GatewayLink& own) {
        return fetch(own, address, copy);
    });
    fetched = std::move(copy);
    return status;
}

bool GatewayJob::stillFor(const Device& device, const MacAddress& startedFor) {
    if (device.getMac() == startedFor) return true;
    wxLogMessage("The answer for %s was not stored: another device is selected now",
                 startedFor.toString());
    return false;
}

} // namespace kelmot
