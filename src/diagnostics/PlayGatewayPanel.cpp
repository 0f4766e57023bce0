/*
 * Implements the simulated gateway: the constructor builds an address, port and MAC form with
 * Connect, Disconnect and Send, a notice area and a traffic area, and starts a timer that runs for
 * the window's life. connectToServer opens a socket, records the server and sends the MAC line;
 * sendText shows and sends text; poll drains what the server sent. Each failure path in sendText
 * and poll, and the Disconnect button, go through disconnect, which closes the socket and returns
 * the controls to the disconnected state via setConnected. Notices name the server through
 * serverText, which prefers the recorded connected address.
 */
#include "diagnostics/PlayGatewayPanel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "diagnostics/DiagnosticText.h"
#include "diagnostics/MessageWindow.h"
#include "discovery/IPEntry.h"
#include "platform/Socket.h"
#include "ui/TextFit.h"

namespace kelmot {
namespace {

// Server bytes are shown one character per byte whatever they are.
wxString bytesAsText(const std::string& bytes) {
    // Latin-1 decoding cannot fail, so bytes that are not valid UTF-8 still appear rather than an
    // empty string.
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

wxString dottedQuad(std::uint32_t hostOrder) {
    return wxString::Format("%u.%u.%u.%u", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF,
                            (hostOrder >> 8) & 0xFF, hostOrder & 0xFF);
}

// Lines the notice area shows without scrolling: a connect, its outcome and a shutdown.
constexpr int NoticeLines = 4;

} // namespace

PlayGatewayPanel::PlayGatewayPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                                   std::uint16_t initialPort)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      pollTimer(this, PollTimerId) {
    // Three columns: label, control and an empty cell per row, then the three buttons as the last
    // row.
    auto* grid = new wxFlexGridSizer(3);
    grid->Add(new wxStaticText(this, wxID_ANY, "IP Address"), 0, wxALIGN_CENTER_VERTICAL | wxALL,
              2);
    address = new IPEntry(this, wxID_ANY);
    grid->Add(address, 0, wxALL, 2);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "Port"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
    // The control allows 0 to MaxPort, so its value always fits the uint16 cast in
    // connectToServer.
    port = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, 0, MaxPort, initialPort);
    grid->Add(port, 0, wxALL, 2);
    grid->AddSpacer(0);
    grid->Add(new wxStaticText(this, wxID_ANY, "MAC Address"), 0, wxALIGN_CENTER_VERTICAL | wxALL,
              2);
    macText = new wxTextCtrl(this, wxID_ANY, "00:90:E8:04:");
    // The whole address shows once the user has completed it.
    TextFit::fit(macText, "DD:DD:DD:DD:DD:DD");
    grid->Add(macText, 0, wxALL, 2);
    grid->AddSpacer(0);
    connectButton = new wxButton(this, ConnectId, "Connect");
    disconnectButton = new wxButton(this, DisconnectId, "Disconnect");
    sendButton = new wxButton(this, SendId, "Send");
    grid->Add(connectButton, 0, wxALL, 2);
    grid->Add(disconnectButton, 0, wxALL, 2);
    grid->Add(sendButton, 0, wxALL, 2);

    // Right under the buttons, where the user looks after a click; the traffic area below
    // keeps to what went over the connection.
    noticeArea = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "notices");
    // Only the height is set, four character heights of text; the sizer gives the width.
    noticeArea->SetMinSize(
        noticeArea->GetSizeFromTextSize(wxSize(-1, noticeArea->GetCharHeight() * NoticeLines)));
    messageArea = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 0, wxALL, 2);
    column->Add(noticeArea, 0, wxEXPAND | wxALL, 2);
    column->Add(messageArea, 1, wxEXPAND | wxALL, 2);
    SetSizer(column);
    sizeForMessages(this, messageArea);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { connectToServer(); }, ConnectId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { disconnect(); }, DisconnectId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { sendText(DiagnosticText::DataReport); }, SendId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { poll(); }, PollTimerId);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });

    // The timer runs while disconnected too; poll does nothing until a socket exists.
    setConnected(false);
    pollTimer.Start(PollMs);
}

PlayGatewayPanel::~PlayGatewayPanel() {
    disconnect();
    pollTimer.Stop();
}

void PlayGatewayPanel::setConnected(bool flag) {
    connected = flag;
    connectButton->Enable(!flag);
    address->enable(!flag);
    port->Enable(!flag);
    macText->Enable(!flag);
    disconnectButton->Enable(flag);
    sendButton->Enable(flag);
}

bool PlayGatewayPanel::connectToServer() {
    // A second call with a socket open only resynchronises the controls.
    if (socket != NoSocket) {
        setConnected(true);
        return true;
    }
    std::uint32_t target = 0;
    // An incomplete address stops before any socket is made; this line is appended directly
    // because there is no server to name.
    if (!address->getValue(&target)) {
        noticeArea->AppendText("The IP Address has an empty field: fill in all four numbers\n");
        return false;
    }
    SocketHandle candidate = Socket::create(true);
    // A socket that cannot be created returns false without a notice.
    if (candidate == NoSocket) return false;
    if (Socket::connect(candidate, target, static_cast<std::uint16_t>(port->GetValue())) != 0) {
        notice("Error: Could not connect to port. Exiting");
        // The failed candidate is closed here, so socket stays NoSocket and nothing is left open.
        Socket::shutdownBoth(candidate);
        Socket::close(candidate);
        return false;
    }
    socket = candidate;
    // connectedTo is recorded before the notices so they and later ones name this server.
    connectedTo = serverText();
    setConnected(true);
    notice("ZTM Connection is up");
    // The MAC line, with a line feed, is the first thing the server receives.
    sendText(macText->GetValue().ToStdString() + "\n");
    return true;
}

bool PlayGatewayPanel::sendText(const std::string& text) {
    if (socket == NoSocket) return false;
    // The text is shown before sending, so a failed send still appears above its error notice.
    messageArea->AppendText(bytesAsText(DiagnosticText::sendingBlock(text)));
    if (Socket::send(socket, text.data(), text.size()) < 0) {
        notice("Error on send, shutting down connection");
        disconnect();
        return false;
    }
    return true;
}

void PlayGatewayPanel::poll() {
    // Each tick takes at most 64 reads of 512 bytes, 32768 bytes, and stops early when a 10 ms
    // wait finds nothing.
    for (int reads = 0; socket != NoSocket && reads < MaxReadsPerTick; ++reads) {
        int ready = Socket::waitReadable(socket, 10);
        if (ready == 0) return;
        if (ready < 0) {
            disconnect();
            return;
        }
        char buffer[ReadSize];
        long received = Socket::receive(socket, buffer, sizeof buffer);
        // Zero bytes from receive means the server closed its side.
        if (received == 0) {
            notice("Connection closed by server");
            disconnect();
            return;
        }
        if (received < 0) {
            // The error is read first, before notice or disconnect make other calls.
            int error = Socket::lastError();
            notice(wxString::Format("Socket read error %i:%s", error, Socket::errorText(error)));
            disconnect();
            return;
        }
        // Each read becomes its own block, so one server message split over reads shows as several
        // blocks.
        messageArea->AppendText(bytesAsText(DiagnosticText::receivedBlock(
            std::string_view(buffer, static_cast<std::size_t>(received)))));
    }
}

void PlayGatewayPanel::disconnect() {
    if (socket != NoSocket) {
        Socket::shutdownBoth(socket);
        Socket::close(socket);
        socket = NoSocket;
    }
    // The notice is written before connectedTo is cleared so it still names the server just
    // closed; it appears even when no socket was open.
    notice("ZTM Connection shut down");
    connectedTo.clear();
    setConnected(false);
}

wxString PlayGatewayPanel::serverText() {
    if (!connectedTo.empty()) return connectedTo;
    std::uint32_t entered = 0;
    const wxString host = address->getValue(&entered) ? dottedQuad(entered) : wxString("?.?.?.?");
    return wxString::Format("%s:%d", host, port->GetValue());
}

void PlayGatewayPanel::notice(const wxString& text) {
    noticeArea->AppendText(text + " (" + serverText() + ")\n");
}

} // namespace kelmot
