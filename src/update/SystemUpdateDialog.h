#pragma once

#include <memory>

#include <wx/dialog.h>

#include "settings/SettingsReader.h"
#include "update/ImageUploader.h"
#include "update/UpdateLogSink.h"
#include "update/UpdateSequences.h"
#include "update/WinSerial.h"

class wxFTP;
class wxTextCtrl;

namespace kelmot {

class Sleeper;

/// Loads firmware onto a gateway over its serial console and FTP.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close. It is
/// the update's log, its reader of the configuration store and its FTP client (wxFTP).
class SystemUpdateDialog : public wxDialog,
                           public UpdateLogSink,
                           public SettingsReader,
                           public ImageUploader {
public:
    static constexpr int CheckStatusId = 5999;
    static constexpr int UpdateKernelId = 6000;
    static constexpr int UpdateAllId = 6001;
    static constexpr int UpdateUserId = 6002;

    /// Builds the buttons and the log and adds the update's three settings pages to the
    /// shared settings dialog.
    SystemUpdateDialog(wxWindow* parent, wxWindowID id, const wxString& title);
    ~SystemUpdateDialog() override;

    /// Runs one button's action on the port named by the settings; false when the port
    /// failed or the action stopped.
    bool runAction(UpdateAction action);
    /// Where the actions' fixed pauses go (the real sleep unless a test shortens them).
    void setSleeper(Sleeper& sleeper) { pauses = &sleeper; }

    wxTextCtrl* logControl() const { return logText; }
    /// The transceiver the actions open; tests lower its read limit.
    WinSerial& serialPort() { return serial; }

    // UpdateLogSink
    void append(std::string_view text) override;
    void repaint() override;
    void logInfo(std::string_view text) override;
    void showMessage(std::string_view caption, std::string_view text) override;

    // SettingsReader, over the global configuration store.
    std::string readString(const std::string& key, const std::string& fallback) const override;
    long readNumber(const std::string& key, long fallback) const override;

    // ImageUploader, over wxFTP.
    bool connect(const std::string& host, std::uint16_t port, const std::string& user,
                 const std::string& password) override;
    bool setBinary() override;
    bool upload(const std::string& remotePath, std::istream& content) override;
    bool remove(const std::string& remotePath) override;
    void close() override;

private:
    void registerSettingsPages();

    wxTextCtrl* logText = nullptr;
    WinSerial serial;
    std::unique_ptr<wxFTP> ftp;
    Sleeper* pauses;
};

} // namespace kelmot
