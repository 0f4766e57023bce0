/*
 * Implements the debug listener window: the constructor lays out the message area and buttons,
 * binds them and the poll timer, then calls initSocket. The socket field is the one listening
 * state that initSocket, stopListening, poll and boundPort test, NoSocket meaning idle. Each timer
 * tick passes at most one datagram through DebugDatagram::read and appends the DiagnosticText
 * line; Clear and Save act only on the message area's text.
 */
#include "diagnostics/BKTListenPanel.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "diagnostics/DebugDatagram.h"
#include "diagnostics/DebugListenSocket.h"
#include "diagnostics/DiagnosticText.h"
#include "diagnostics/MessageWindow.h"
#include "platform/ReplaceFile.h"
#include "platform/Socket.h"
#include "ui/FileSystemPath.h"

namespace kelmot {

BKTListenPanel::BKTListenPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                               std::uint16_t port)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      port(port), pollTimer(this, PollTimerId), fileChooser(systemFileChooser()) {
    messageArea = new wxTextCtrl(this, MessageAreaId, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    listenButton = new wxButton(this, ListenId, "Listen");
    clearButton = new wxButton(this, ClearId, "Clear");
    saveButton = new wxButton(this, SaveId, "Save");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(listenButton, 0, wxALL, 2);
    buttons->Add(clearButton, 0, wxALL, 2);
    buttons->Add(saveButton, 0, wxALL, 2);
    buttons->AddSpacer(40);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(messageArea, 1, wxEXPAND | wxALL, 2);
    column->Add(buttons, 0, wxEXPAND | wxALL, 2);
    SetSizer(column);
    sizeForMessages(this, messageArea);

    // Listen reuses initSocket, so after a failed start a click retries the whole open and bind.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { initSocket(); }, ListenId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleClear(); }, ClearId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleSave(); }, SaveId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { poll(); }, PollTimerId);
    // Closing only hides the window, so the socket and timer keep running and messages that arrive
    // while hidden are there when it is shown again.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });

    // Clear and Save start disabled; initSocket enables them only on success, and Listen stays
    // enabled after a failure so the user can try again.
    clearButton->Disable();
    saveButton->Disable();
    initSocket();
}

BKTListenPanel::~BKTListenPanel() {
    stopListening();
    pollTimer.Stop();
}

bool BKTListenPanel::initSocket() {
    if (socket != NoSocket) return true;
    SocketHandle opened = NoSocket;
    const DebugListenSocket::Result result = DebugListenSocket::open(port, opened);
    if (result == DebugListenSocket::Result::NoSocket) {
        messageArea->AppendText("Error: Could not create socket. Exiting.\n");
        return false;
    }
    // The banner is shown for a bind failure too, so the error line follows it; when no socket
    // could be created, only the error appears.
    messageArea->AppendText(DiagnosticText::listenerBanner(port));
    if (result == DebugListenSocket::Result::BindFailed) {
        messageArea->AppendText(wxString::Format("Error: Could not bind to port %u. Exiting\n",
                                                 static_cast<unsigned>(port)));
        // open has already closed the socket on a bind failure, so this call only logs the
        // shutdown.
        stopListening();
        return false;
    }
    // The handle is stored before the timer starts so the first tick's check in poll already sees
    // it.
    socket = opened;
    pollTimer.Start(PollMs);
    clearButton->Enable();
    saveButton->Enable();
    listenButton->Disable();
    return true;
}

void BKTListenPanel::stopListening() {
    if (socket != NoSocket) {
        Socket::shutdownBoth(socket);
        Socket::close(socket);
        socket = NoSocket;
    }
    wxLogMessage("BKTListen Connection shut down");
}

std::uint16_t BKTListenPanel::boundPort() const {
    return socket == NoSocket ? 0 : Socket::localPort(socket);
}

void BKTListenPanel::poll() {
    if (socket == NoSocket) return;
    // One datagram per tick at most; the others wait in the socket's queue.
    if (Socket::waitReadable(socket, 0) != 1) return;
    char buffer[DebugDatagram::MaxSize];
    long received = Socket::receiveFrom(socket, buffer, sizeof buffer);
    // An error or zero-length read shows nothing and leaves the socket open for the next tick.
    if (received <= 0) return;
    std::string text;
    switch (
        DebugDatagram::read(std::string_view(buffer, static_cast<std::size_t>(received)), text)) {
    case DebugDatagram::Kind::Message: {
        // %X and %x are the locale's time and date forms.
        const std::string stamp = wxDateTime::Now().Format("%X %x").ToStdString();
        messageArea->AppendText(DiagnosticText::messageLine(stamp, text));
        break;
    }
    case DebugDatagram::Kind::Garbled:
        messageArea->AppendText(DiagnosticText::GarbledLine);
        break;
    case DebugDatagram::Kind::Empty:
        break;
    }
}

void BKTListenPanel::handleClear() {
    wxLogMessage("Clearing log messages on button press");
    messageArea->Clear();
}

void BKTListenPanel::handleSave() {
    if (!saveRequest) {
        saveRequest = std::make_unique<FileRequest>();
        saveRequest->message = "Choose a file";
        saveRequest->directory = wxEmptyString;
        saveRequest->fileName = "gatewaylog.txt";
        saveRequest->wildcard = "TXT files (*.txt) |*.txt|All file types (*.*) |*.*";
        saveRequest->style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    }
    std::optional<wxString> path = fileChooser(this, *saveRequest);
    // A cancelled chooser gives no path and leaves the stored request unchanged.
    if (!path) return;
    // The dialog was kept for later saves and so opened on the last choice.
    wxFileName chosen(*path);
    saveRequest->directory = chosen.GetPath();
    saveRequest->fileName = chosen.GetFullName();
    wxLogMessage("Saving gateway broadcast log as %s ...", *path);
    if (saveText(*path)) wxLogMessage("File saved");
}

bool BKTListenPanel::saveText(const wxString& path) const {
    std::string error;
    // The whole message area, banner included, is written in one replaceFile call; on failure
    // error holds the reason that is logged.
    if (replaceFile(fileSystemPath(path), messageArea->GetValue().ToStdString(), error, {},
                    ReplaceAccess::Shared))
        return true;
    wxLogMessage("Cannot save %s: %s", path, wxString::FromUTF8(error));
    return false;
}

} // namespace kelmot
