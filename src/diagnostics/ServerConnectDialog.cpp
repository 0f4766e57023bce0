/*
 * Runs a connection test from this PC to a server: one non-blocking TCP connect attempt to each of
 * two ports, started together by startRun and checked by pollTests on every tick of a 500 ms
 * timer. startTest records each attempt in the sockets and states arrays. Each poll moves a
 * finished attempt through closeTest to Connected or Failed, and the next loop in the same poll
 * turns that into SuccessShown or FailureShown with its text. The run ends when no test is left
 * Connecting: the timer stops and the controls are enabled again. Cancel and timeout both go
 * through setResults, which closes every attempt still open.
 */
#include "diagnostics/ServerConnectDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "discovery/IPEntry.h"
#include "model/ValueTypes.h"
#include "platform/Socket.h"
#include "platform/Trace.h"
#include "settings/ConfigStore.h"

namespace kelmot {
namespace {

// The data-centre server's address as the setting gives it; a setting that is no address
// falls back to the placeholder rather than sending the test somewhere unknown.
wxString dataCentreAddress() {
    // A value read from the setting is sent back as Ipv4Address formats it, so the choice shows it
    // in that form rather than as typed.
    wxString text = ConfigStore::readString(ServerConnectDialog::DataCentreAddressKey,
                                            ServerConnectDialog::DefaultDataCentreAddress);
    Ipv4Address address;
    if (address.fromString(text.ToStdString())) return address.toString();
    wxLogError("The setting %s (%s) is not an IPv4 address; using %s instead",
               ServerConnectDialog::DataCentreAddressKey, text,
               ServerConnectDialog::DefaultDataCentreAddress);
    return ServerConnectDialog::DefaultDataCentreAddress;
}

} // namespace

// Entry 0 of the choice is "CUSTOM" and selects the IPEntry row. Entry 1 is the data-centre
// address, which refreshServerEntry rewrites in place, so code relying on that index must keep
// this order.
ServerConnectDialog::ServerConnectDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                                         std::uint16_t firstPort, std::uint16_t secondPort)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      ports{firstPort, secondPort}, pollTimer(this, PollTimerId) {
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* serverRow = new wxBoxSizer(wxHORIZONTAL);
    serverRow->Add(new wxStaticText(this, wxID_ANY, "Server IP: "), 0, wxALL, 2);
    serverChoice = new wxChoice(this, ServerChoiceId);
    serverChoice->Append("CUSTOM");
    serverChoice->Append(dataCentreAddress());
    serverChoice->SetSelection(1);
    serverRow->Add(serverChoice, 0, wxALL, 2);
    column->Add(serverRow, 0, wxALL, 2);

    auto* customRow = new wxBoxSizer(wxHORIZONTAL);
    customRow->Add(new wxStaticText(this, wxID_ANY, "Custom IP:"), 0, wxALL, 2);
    customAddress = new IPEntry(this, wxID_ANY);
    customRow->Add(customAddress, 0, wxALL, 2);
    column->Add(customRow, 0, wxALL, 2);

    auto* grid = new wxFlexGridSizer(2);
    for (std::size_t test = 0; test < TestCount; ++test) {
        grid->Add(new wxStaticText(this, wxID_ANY,
                                   wxString::Format("Results of last test (port %i): ",
                                                    static_cast<int>(ports[test]))),
                  0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
        results[test] = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                       wxDefaultSize, wxTE_READONLY);
        // As wide as the longest result on the running theme, so none is cut short.
        int widest = 0;
        // The four texts measured are the non-failure results the fields can show. "Failure", also
        // shown by pollTests, is not among them.
        for (const char* shown : {"Test Running...", "TestCanceled", "Timed Out", "Success"})
            widest = std::max(widest, results[test]->GetTextExtent(shown).GetWidth());
        results[test]->SetMinSize(
            results[test]->GetSizeFromTextSize(wxSize(widest + results[test]->GetCharWidth(), -1)));
        grid->Add(results[test], 0, wxEXPAND | wxALL, 2);
    }
    // The results widen with the window.
    grid->AddGrowableCol(1, 1);
    column->Add(grid, 0, wxEXPAND | wxALL, 2);

    // The gauge range is the run length in milliseconds, so pollTests can set elapsedMs on it
    // directly.
    gauge = new wxGauge(this, wxID_ANY, runLengthMs, wxDefaultPosition, wxSize(300, -1),
                        wxGA_HORIZONTAL);
    column->Add(gauge, 0, wxALIGN_CENTER | wxALL, 2);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    testButton = new wxButton(this, TestId, "Test");
    cancelButton = new wxButton(this, CancelId, "Cancel");
    buttons->Add(testButton, 0, wxALL, 2);
    buttons->Add(cancelButton, 0, wxALL, 2);
    column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 2);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { startRun(); }, TestId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { cancelRun(); }, CancelId);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { updateControls(); }, ServerChoiceId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { pollTests(); }, PollTimerId);
    // Closing only hides the dialog, so it is kept and can be shown again. The timer and any open
    // attempts go on while it is hidden.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // While a run is going the entry is left as it is, so the choice keeps showing the address
        // the running tests were started with.
        if (event.IsShown() && !running) refreshServerEntry();
        event.Skip();
    });

    updateControls();
    SetSizerAndFit(column);
}

ServerConnectDialog::~ServerConnectDialog() {
    // Stopping the timer first keeps a tick from reaching pollTests while the sockets are being
    // closed.
    pollTimer.Stop();
    for (std::size_t test = 0; test < TestCount; ++test)
        closeTest(test, Idle);
}

void ServerConnectDialog::setRunLength(int milliseconds) {
    runLengthMs = milliseconds;
    // Setting this during a run also moves the timeout, because pollTests compares elapsedMs with
    // runLengthMs on each tick.
    gauge->SetRange(milliseconds);
}

void ServerConnectDialog::refreshServerEntry() {
    // The frame builds this dialog before the configuration store exists, and a changed
    // setting should count at the next run: the entry is read again each time.
    serverChoice->SetString(1, dataCentreAddress());
}

void ServerConnectDialog::startRun() {
    refreshServerEntry();
    // elapsedMs restarts for the new run, but any attempt still open is closed per test inside
    // startTest.
    elapsedMs = 0;
    gauge->SetValue(0);
    for (std::size_t test = 0; test < TestCount; ++test)
        startTest(test);
}

void ServerConnectDialog::cancelRun() {
    // The open attempts are closed and their states set to Idle. The next tick then finds nothing
    // Connecting and ends the run.
    setResults(ResultKind::Cancelled, "TestCanceled");
}

void ServerConnectDialog::updateControls() {
    testButton->Enable(!running);
    serverChoice->Enable(!running);
    cancelButton->Enable(running);
    // The custom address can be edited only when no run is going and "CUSTOM" (index 0) is
    // selected.
    customAddress->enable(!running && serverChoice->GetSelection() == 0);
}

bool ServerConnectDialog::targetAddress(std::uint32_t& address) {
    // Any index above 0 is the data-centre entry. Its text is parsed again here because
    // refreshServerEntry may have replaced it.
    if (serverChoice->GetSelection() > 0) {
        Ipv4Address server;
        if (!server.fromString(serverChoice->GetStringSelection().ToStdString())) return false;
        address = server.hostOrder();
        return true;
    }
    return customAddress->getValue(&address);
}

void ServerConnectDialog::startTest(std::size_t test) {
    // An attempt still open from an earlier run is dropped before the new one.
    closeTest(test, Idle);
    std::uint32_t address = 0;
    const bool known = targetAddress(address);
    // Both tests share one target, so the address kept by the second call is the same as the first
    // one's.
    testedAddress = address;
    wxLogMessage("Testing network connection to server (%s:%hu): ",
                 Ipv4Address::fromHostOrder(address).toString(), ports[test]);
    results[test]->SetValue("Test Running...");

    // An unusable address fails the test before any socket is made. Like every failed or connected
    // state set here, its result text is shown on the next tick.
    if (!known) {
        closeTest(test, Failed);
    } else if ((sockets[test] = Socket::create(true)) == NoSocket) {
        int error = Socket::lastError();
        wxLogError("Socket creation failed (%i:%s)", error, Socket::errorText(error));
        closeTest(test, Failed);
    } else if (Socket::setNonBlocking(sockets[test], true) != 0) {
        int error = socketError(sockets[test]);
        wxLogError("Couldn't set socket non-blocking (%i:%s)", error, Socket::errorText(error));
        // A blocking attempt could hold the window for minutes: this test fails instead.
        closeTest(test, Failed);
    } else if (Socket::startConnect(sockets[test], address, ports[test]) == 0) {
        // A connect that succeeds at once is marked Connected without polling. pollTests then
        // shows "Success" and skips the socket, since closeTest has already closed it.
        closeTest(test, Connected);
    } else {
        // The call's own error decides: a refusal known at once leaves no pending error
        // behind, and the socket would then look writable and connected at the next tick.
        int error = Socket::lastError();
        if (error == 0 || Socket::isTryAgain(error) || Socket::isInProgress(error)) {
            states[test] = Connecting;
        } else {
            logFailure(test, error);
            closeTest(test, Failed);
        }
    }

    // running is set even when both tests failed at once, so the timer still starts and the next
    // tick shows the failures and ends the run.
    running = true;
    updateControls();
    if (!pollTimer.IsRunning()) pollTimer.Start(PollMs);
}

void ServerConnectDialog::logFailure(std::size_t test, int error) {
    // Two ports are tried at once: each failure says which one it was.
    wxLogError("Socket connection failed (%i:%s) to %s:%hu", error, Socket::errorText(error),
               Ipv4Address::fromHostOrder(testedAddress).toString(), ports[test]);
}

void ServerConnectDialog::pollTests() {
    elapsedMs += PollMs;
    // The gauge value is capped at its range. With the default 75000 ms and 500 ms ticks, the bar
    // is full at tick 150.
    gauge->SetValue(std::min(elapsedMs, gauge->GetRange()));
    // This holds once elapsedMs reaches runLengthMs. The log shows whole seconds, so 75000 ms
    // gives 75.
    if (elapsedMs > runLengthMs - 1) {
        wxLogError("Waited %u seconds with no response, giving up",
                   static_cast<unsigned>(runLengthMs / 1000));
        setResults(ResultKind::TimedOut, "Timed Out");
    }
    // A socket that is not yet writable stays Connecting. A wait error fails the test without
    // logging. Writability with no pending error counts as connected.
    for (std::size_t test = 0; test < TestCount; ++test) {
        SocketHandle socket = sockets[test];
        if (socket == NoSocket) continue;
        int writable = Socket::waitWritable(socket, 0);
        if (writable < 0) {
            closeTest(test, Failed);
        } else if (writable > 0) {
            int error = socketError(socket);
            if (error != 0) {
                logFailure(test, error);
                closeTest(test, Failed);
            } else {
                closeTest(test, Connected);
            }
        }
    }
    bool connecting = false;
    for (std::size_t test = 0; test < TestCount; ++test) {
        // The Connected and Failed states set in this same tick, or by startTest, get their text
        // here. Each moves to its Shown state so the text is written once.
        if (states[test] == Connected) {
            wxLogMessage("Connected to server (%s:%hu)",
                         Ipv4Address::fromHostOrder(testedAddress).toString(), ports[test]);
            results[test]->SetValue("Success");
            states[test] = SuccessShown;
        } else if (states[test] == Failed) {
            results[test]->SetValue("Failure");
            states[test] = FailureShown;
        }
        connecting = connecting || states[test] == Connecting;
    }
    // The timer keeps running while any test is still Connecting.
    if (connecting) return;
    pollTimer.Stop();
    running = false;
    updateControls();
}

void ServerConnectDialog::setResults(ResultKind kind, const wxString& text) {
    for (std::size_t test = 0; test < TestCount; ++test) {
        // Only attempts still open get the text, so a result already shown stays in its field.
        if (sockets[test] == NoSocket) continue;
        results[test]->SetValue(text);
        // Closed at once: an attempt left open would keep trying to reach the server.
        closeTest(test, kind == ResultKind::TimedOut ? FailureShown : Idle);
    }
}

// Safe to call when the socket is already closed: then only the state changes. Every path that
// ends an attempt goes through here.
void ServerConnectDialog::closeTest(std::size_t test, State state) {
    if (sockets[test] != NoSocket) {
        Socket::shutdownBoth(sockets[test]);
        Socket::close(sockets[test]);
        sockets[test] = NoSocket;
    }
    states[test] = state;
}

int ServerConnectDialog::socketError(SocketHandle socket) {
    int error = 0;
    // If reading the pending error fails, 0 is returned and only traced. Callers then treat the
    // socket as having no error.
    if (Socket::pendingError(socket, error) == 0) return error;
    int failure = Socket::lastError();
    traceFormat(TraceChannel::Err, "getsockopt failed (%i:%s)", failure,
                Socket::errorText(failure).c_str());
    return 0;
}

} // namespace kelmot
