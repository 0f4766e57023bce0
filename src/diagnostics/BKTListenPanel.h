#pragma once

#include <cstdint>
#include <memory>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "platform/SocketHandle.h"
#include "ui/FileChooser.h"

class wxButton;
class wxTextCtrl;

namespace kelmot {

/// Collects the debug messages that gateways broadcast over UDP, checks their checksum and
/// shows them with the time they arrived. Listens from construction for the window's
/// whole life; a tool window of the main frame: created hidden, shown modeless, hidden on
/// close.
class BKTListenPanel : public wxDialog {
public:
    static constexpr int MessageAreaId = 5999;
    static constexpr int SaveId = 6001;
    static constexpr int ClearId = 6002;
    static constexpr int ListenId = 6003;
    static constexpr int PollTimerId = 6004;
    static constexpr int PollMs = 200;
    /// The UDP port gateways send their debug messages to.
    static constexpr std::uint16_t DefaultPort = 7723;

    /// Builds the window and starts listening on `port` (0 lets the system choose one).
    BKTListenPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                   std::uint16_t port = DefaultPort);
    ~BKTListenPanel() override;

    /// Opens and binds the socket and starts polling; true when listening is (or already
    /// was) on. On failure the message area says why and the window stays idle.
    bool initSocket();
    /// Closes the socket (when open) and logs "BKTListen Connection shut down".
    void stopListening();
    /// Takes at most one waiting datagram and shows it (the timer's work).
    void poll();

    bool isListening() const { return socket != NoSocket; }
    /// The port bound while listening (the system's choice for port 0), else 0.
    std::uint16_t boundPort() const;
    /// Replaces the file chooser of Save (tests script it).
    void setFileChooser(FileChooser chooser) { fileChooser = std::move(chooser); }
    wxTextCtrl* getMessageArea() const { return messageArea; }

private:
    void handleClear();
    void handleSave();
    /// Writes the message area to `path`; false when the file cannot be written.
    bool saveText(const wxString& path) const;

    std::uint16_t port;
    SocketHandle socket = NoSocket;
    wxTextCtrl* messageArea = nullptr;
    wxButton* listenButton = nullptr;
    wxButton* clearButton = nullptr;
    wxButton* saveButton = nullptr;
    wxTimer pollTimer;
    FileChooser fileChooser;
    /// The save request, made on first use and keeping the last choice afterwards.
    std::unique_ptr<FileRequest> saveRequest;
};

} // namespace kelmot
