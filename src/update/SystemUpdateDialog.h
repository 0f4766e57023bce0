#pragma once

#include <memory>

#include <wx/dialog.h>

#include "settings/SettingsReader.h"
#include "ui/FileChooser.h"
#include "ui/JobRunner.h"
#include "update/UpdateLogRelay.h"
#include "update/UpdateLogSink.h"
#include "update/UpdateSequences.h"

class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

namespace kelmot {

class SettingsDialog;

class Sleeper;

/// Loads firmware onto a gateway over its serial console and FTP.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close. Each
/// action runs through the job runner, on a worker with its own serial port, settings and
/// FTP session, while the window stays live: the action buttons rest until it ends, Cancel
/// stops it at its next safe point (never inside a flash write), and its lines reach the
/// log as they come. The dialog is the update's log on the GUI thread
/// and its reader of the configuration store.
class SystemUpdateDialog : public wxDialog, public UpdateLogSink, public SettingsReader {
public:
    static constexpr int CheckStatusId = 5999;
    static constexpr int UpdateKernelId = 6000;
    static constexpr int UpdateAllId = 6001;
    static constexpr int UpdateUserId = 6002;
    static constexpr int CancelId = 6003;
    static constexpr int SaveLogId = 6004;

    /// Builds the buttons, the progress display and the log and adds the update's three
    /// settings pages to the shared settings dialog.
    /// Adds the update's settings pages (serial port, the images of each generation) to
    /// `settings`; the FTP login is the site's and stays off them.
    static void registerSettingsPages(SettingsDialog& settings);

    SystemUpdateDialog(wxWindow* parent, wxWindowID id, const wxString& title);
    /// Stops a running action at its next safe point and waits for it to end.
    ~SystemUpdateDialog() override;

    /// Starts one button's action on a worker thread, with the settings as they are now;
    /// false, starting nothing, while an action runs.
    bool startAction(UpdateAction action);
    /// Runs one button's action on this thread to its end; false when the port failed, the
    /// action stopped or another one runs.
    bool runAction(UpdateAction action);
    bool isRunning() const { return stopControl != nullptr; }
    /// Asks the running action to stop, as the Cancel button does.
    void cancelAction();
    /// How the last action ended.
    UpdateOutcome lastOutcome() const { return outcome; }

    /// Where the actions' fixed pauses go: null for the real ones, which Cancel cuts short.
    void setSleeper(Sleeper* sleeper) { testPauses = sleeper; }
    /// How Save Log asks for the file to write.
    void setFileChooser(FileChooser chooser) { chooseFile = std::move(chooser); }

    wxTextCtrl* logControl() const { return logText; }
    wxGauge* progressGauge() const { return gauge; }
    wxStaticText* progressText() const { return stepText; }
    /// Caps each read of the serial console at `milliseconds` for the actions started from
    /// now on (0: the line's own rule); tests lower it so a silent console is quick.
    void setSerialReadLimit(int milliseconds) { serialReadLimitMs = milliseconds; }

    // UpdateLogSink, on the GUI thread.
    void append(std::string_view text) override;
    void repaint() override;
    void logInfo(std::string_view text) override;
    void showMessage(std::string_view caption, std::string_view text) override;
    void progress(int step, int total, std::string_view name) override;

    // SettingsReader, over the global configuration store.
    std::string readString(const std::string& key, const std::string& fallback) const override;
    long readNumber(const std::string& key, long fallback) const override;

private:
    struct Job;

    std::shared_ptr<Job> prepareJob(UpdateAction action);
    void finishAction(UpdateAction action, UpdateOutcome ended);
    void showRunning(bool running);
    void handleCancel(wxCommandEvent& event);
    void handleSaveLog(wxCommandEvent& event);
    bool saveLog(const wxString& path);

    wxTextCtrl* logText = nullptr;
    wxGauge* gauge = nullptr;
    wxStaticText* stepText = nullptr;
    wxButton* cancelButton = nullptr;
    std::vector<wxButton*> actionButtons;

    UpdateLogRelay relay;
    Sleeper* testPauses = nullptr;
    int serialReadLimitMs = 0;
    FileChooser chooseFile;
    bool socketsStarted = false;

    /// The running action's stop request (null while none runs), shared with its job.
    std::shared_ptr<SequenceControl> stopControl;
    JobRunner runner;
    UpdateOutcome outcome = UpdateOutcome::Completed;
};

} // namespace kelmot
