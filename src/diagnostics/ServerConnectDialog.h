#pragma once

#include <array>
#include <cstdint>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "platform/SocketHandle.h"

class wxButton;
class wxChoice;
class wxGauge;
class wxTextCtrl;

namespace kelmot {

class IPEntry;

/// Tests the PC's connection towards the data-centre server: one non-blocking TCP
/// connection attempt to each of the two ports gateways use, polled every half second,
/// given up after the run length. A tool window of the main frame: created hidden, shown
/// modeless, hidden on close.
class ServerConnectDialog : public wxDialog {
public:
    static constexpr int TestId = 5999;
    static constexpr int CancelId = 6000;
    static constexpr int ServerChoiceId = 6001;
    static constexpr int PollTimerId = 6002;
    static constexpr int PollMs = 500;
    static constexpr int DefaultRunLengthMs = 75000;
    static constexpr std::uint16_t DefaultFirstPort = 4001;
    static constexpr std::uint16_t DefaultSecondPort = 6051;
    /// The program setting with the data-centre server's address, and its placeholder.
    static constexpr const char* DataCentreAddressKey = "DATACENTRE_ADDRESS";
    static constexpr const char* DefaultDataCentreAddress = "192.0.2.1";

    /// Test states.
    enum State {
        Idle = 0,
        Connected = 1, ///< result not yet shown
        SuccessShown = 2,
        Connecting = 3,
        Failed = 4, ///< result not yet shown
        FailureShown = 5,
    };
    static constexpr std::size_t TestCount = 2;

    /// Builds the dialog with the data-centre entry selected; the two tests go to
    /// `firstPort` and `secondPort` of the target.
    ServerConnectDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                        std::uint16_t firstPort = DefaultFirstPort,
                        std::uint16_t secondPort = DefaultSecondPort);
    ~ServerConnectDialog() override;

    /// Starts a run: both tests afresh ("Test").
    void startRun();
    /// Ends the run at the next tick, showing "TestCanceled" ("Cancel").
    void cancelRun();
    /// One tick of the poll timer.
    void pollTests();
    /// Enables the controls for the running flag and the server choice.
    void updateControls();
    /// Reads the "DATACENTRE_ADDRESS" setting into the choice's second entry (done at
    /// construction, when the dialog is shown and when a run starts).
    void refreshServerEntry();

    /// How long a run may last before it is given up (tests shorten it); also the
    /// gauge's range.
    void setRunLength(int milliseconds);

    bool isRunning() const { return running; }
    State state(std::size_t test) const { return states.at(test); }
    wxTextCtrl* resultField(std::size_t test) const { return results.at(test); }
    wxChoice* getServerChoice() const { return serverChoice; }
    IPEntry* getCustomAddress() const { return customAddress; }
    wxButton* getTestButton() const { return testButton; }
    wxButton* getCancelButton() const { return cancelButton; }
    wxGauge* getGauge() const { return gauge; }

private:
    enum class ResultKind { TimedOut, Cancelled };

    void startTest(std::size_t test);
    void setResults(ResultKind kind, const wxString& text);
    void closeTest(std::size_t test, State state);
    /// The target in host byte order; false when the chosen entry is no address.
    bool targetAddress(std::uint32_t& address);
    void logFailure(std::size_t test, int error);
    static int socketError(SocketHandle socket);

    std::array<std::uint16_t, TestCount> ports;
    std::array<SocketHandle, TestCount> sockets{NoSocket, NoSocket};
    std::array<State, TestCount> states{Idle, Idle};
    std::array<wxTextCtrl*, TestCount> results{};
    bool running = false;
    int elapsedMs = 0;
    int runLengthMs = DefaultRunLengthMs;
    wxButton* testButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxChoice* serverChoice = nullptr;
    wxGauge* gauge = nullptr;
    IPEntry* customAddress = nullptr;
    std::uint32_t testedAddress = 0; ///< host order; where the running test connects
    wxTimer pollTimer;
};

} // namespace kelmot
