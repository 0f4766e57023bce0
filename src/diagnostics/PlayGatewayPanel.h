#pragma once

#include <cstdint>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "platform/SocketHandle.h"

class wxButton;
class wxSpinCtrl;
class wxTextCtrl;

namespace kelmot {

class IPEntry;

/// Pretends to be a gateway towards a server: a plain-text TCP client that introduces
/// itself with a MAC line, sends an empty data report on request and shows what goes
/// each way. A tool window of the main frame: created hidden, shown modeless, hidden on
/// close (an open connection stays open). What happens to the connection (up, refused,
/// closed, shut down) is told in the window's own notice area, naming the server's
/// address and port, rather than in the main window's Status box.
class PlayGatewayPanel : public wxDialog {
public:
    static constexpr int ConnectId = 5999;
    static constexpr int DisconnectId = 6000;
    static constexpr int SendId = 6001;
    static constexpr int PollTimerId = 6002;
    static constexpr int PollMs = 500;
    static constexpr int MaxPort = 32767;
    static constexpr std::uint16_t DefaultPort = 8085;
    /// Bytes taken by one read.
    static constexpr std::size_t ReadSize = 512;
    /// Reads one tick takes at most, so a server that never stops sending cannot hold the
    /// window.
    static constexpr int MaxReadsPerTick = 64;

    /// Builds the window disconnected, its port control showing `port`, and starts the
    /// poll timer.
    PlayGatewayPanel(wxWindow* parent, wxWindowID id, const wxString& title,
                     std::uint16_t port = DefaultPort);
    ~PlayGatewayPanel() override;

    /// Connects to the entered address and port and sends the MAC line; true when
    /// connected (or already was).
    bool connectToServer();
    /// Closes the connection (when open), notes "ZTM Connection shut down" and puts the
    /// controls in the disconnected state.
    void disconnect();
    /// Shows and sends `text` in one send call; false without a connection or when the
    /// send failed (the connection is then shut down).
    bool sendText(const std::string& text);
    /// Reads what the server has sent (the timer's work).
    void poll();
    /// Enables the controls of the connected (`flag`) or disconnected state.
    void setConnected(bool flag);

    bool isConnected() const { return connected; }
    IPEntry* getAddress() const { return address; }
    wxSpinCtrl* getPort() const { return port; }
    wxTextCtrl* getMacText() const { return macText; }
    wxTextCtrl* getMessageArea() const { return messageArea; }
    /// The lines about the connection, each naming the server as address:port.
    wxTextCtrl* getNoticeArea() const { return noticeArea; }
    wxButton* getConnectButton() const { return connectButton; }
    wxButton* getDisconnectButton() const { return disconnectButton; }
    wxButton* getSendButton() const { return sendButton; }

private:
    /// Adds `text` and the server as " (address:port)" as one line to the notice area.
    void notice(const wxString& text);
    /// The entered server as "address:port", or the connected one while a connection is up.
    wxString serverText();

    IPEntry* address = nullptr;
    wxSpinCtrl* port = nullptr;
    wxTextCtrl* macText = nullptr;
    wxButton* connectButton = nullptr;
    wxButton* disconnectButton = nullptr;
    wxButton* sendButton = nullptr;
    wxTextCtrl* messageArea = nullptr;
    wxTextCtrl* noticeArea = nullptr;
    wxString connectedTo; ///< "address:port" of the open connection
    wxTimer pollTimer;
    SocketHandle socket = NoSocket;
    bool connected = false;
};

} // namespace kelmot
