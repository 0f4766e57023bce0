#include "update/SystemUpdateDialog.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/ReplaceFile.h"
#include "platform/Sleeper.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPage.h"
#include "ui/FileSystemPath.h"
#include "ui/TextFit.h"
#include "update/ConsoleLogText.h"
#include "update/SequenceControl.h"
#include "update/SettingsSnapshot.h"
#include "update/TokenSleeper.h"
#include "update/WinSerial.h"
#include "update/WxFtpUploader.h"

namespace kelmot {
namespace {

// What the log shows when the window opens.
constexpr int LogColumns = 80;
constexpr int LogLines = 24;

// The console and the files are single-byte; Latin-1 keeps every byte as one character.
wxString fromBytes(std::string_view text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

// What the sequences report: the console's single bytes, and image paths, which are UTF-8
// on Windows (and in a UTF-8 locale). Text that reads as UTF-8 is shown so, so a path under
// C:\Users\Олег\ reads as it was chosen; anything else byte for byte.
wxString fromReport(std::string_view text) {
    const wxString decoded = wxString::FromUTF8(text.data(), text.size());
    return decoded.empty() ? fromBytes(text) : decoded;
}

std::string toBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

// Names of files and devices the core opens: kept in the file-name encoding the platform
// layer takes (UTF-8 on Windows), so an image under C:\Users\Олег\ is found.
bool namesAFile(const std::string& key) {
    for (const char* path :
         {setting::UPDATE_SERIAL_PORT_DEVICE, setting::KERNEL2_PATH, setting::USER2_PATH,
          setting::KERNEL3_PATH, setting::ROOT3_PATH, setting::USER3_PATH})
        if (key == path) return true;
    return false;
}

// Files are US-ASCII; anything else the log holds (a path, a gateway's answer) becomes '?'.
std::string asciiText(const wxString& text) {
    std::string ascii;
    ascii.reserve(text.length());
    for (const wxUniChar c : text)
        ascii += c.GetValue() < 0x80 ? static_cast<char>(c.GetValue()) : '?';
    return ascii;
}

const char* outcomeText(UpdateOutcome outcome) {
    switch (outcome) {
    case UpdateOutcome::Completed:
        return "finished";
    case UpdateOutcome::Failed:
        return "stopped";
    case UpdateOutcome::Cancelled:
        return "cancelled";
    }
    return "";
}

// How an action ended, as the status of its job and back.
int statusOf(UpdateOutcome outcome) {
    return static_cast<int>(outcome);
}

UpdateOutcome outcomeOf(const JobResult& result) {
    switch (result.status) {
    case static_cast<int>(UpdateOutcome::Completed):
        return UpdateOutcome::Completed;
    case static_cast<int>(UpdateOutcome::Cancelled):
        return UpdateOutcome::Cancelled;
    default:
        return UpdateOutcome::Failed;
    }
}

} // namespace

/// One run of an action: everything it uses besides the relay that carries its reports,
/// made on the GUI thread before it starts and owned by its work from then on. Only the
/// stop request is shared with the window, for its Cancel button.
struct SystemUpdateDialog::Job {
    Job(UpdateAction action, SettingsSnapshot settings, Sleeper* testPauses, int readLimitMs)
        : action(action), settings(std::move(settings)), testPauses(testPauses) {
        serial.setReadLimit(readLimitMs);
        serial.setCancelToken(&control->token());
    }

    /// Opens its own port as the settings name it, runs the action and closes the port.
    UpdateOutcome run(UpdateLogSink& log) {
        Sleeper& pauses = testPauses ? *testPauses : realPauses;
        UpdateSequences sequences(serial, log, settings, uploader, pauses);
        sequences.setControl(control.get());
        return sequences.run(action);
    }

    UpdateAction action;
    SettingsSnapshot settings;
    std::shared_ptr<SequenceControl> control = std::make_shared<SequenceControl>();
    TokenSleeper realPauses{control->token()};
    Sleeper* testPauses;
    WinSerial serial;
    WxFtpUploader uploader;
};

SystemUpdateDialog::SystemUpdateDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      relay(*this, *this), chooseFile(systemFileChooser()),
      // The end of an action queues behind the lines it reported.
      runner([this](std::function<void()> call) { relay.deliver(std::move(call)); }) {
    // Sockets made on a worker thread need the socket layer started here first.
    socketsStarted = wxSocketBase::Initialize();

    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> labels[] = {{CheckStatusId, "Check Status"},
                                                  {UpdateKernelId, "Update Kernel"},
                                                  {UpdateUserId, "Update User"},
                                                  {UpdateAllId, "Update All"}};
    for (const auto& [buttonId, label] : labels) {
        actionButtons.push_back(new wxButton(this, buttonId, label));
        buttons->Add(actionButtons.back(), 0, wxALL, 3);
    }
    buttons->AddStretchSpacer();
    cancelButton = new wxButton(this, CancelId, "Cancel");
    cancelButton->Disable();
    buttons->Add(cancelButton, 0, wxALL, 3);
    column->Add(buttons, 0, wxEXPAND);

    auto* progressRow = new wxBoxSizer(wxHORIZONTAL);
    gauge = new wxGauge(this, wxID_ANY, 1, wxDefaultPosition, wxSize(120, -1));
    progressRow->Add(gauge, 0, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    stepText = new wxStaticText(this, wxID_ANY, wxEmptyString);
    // Empty until an action runs, but its line is there from the start, so the window
    // opens tall enough for the text it will show.
    stepText->SetMinSize(wxSize(-1, stepText->GetCharHeight()));
    progressRow->Add(stepText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 3);
    column->Add(progressRow, 0, wxEXPAND);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Log");
    logText = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                             wxSize(400, 200), wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    box->Add(logText, 1, wxEXPAND);
    auto* saveRow = new wxBoxSizer(wxHORIZONTAL);
    saveRow->AddStretchSpacer();
    saveRow->Add(new wxButton(box->GetStaticBox(), SaveLogId, "Save Log..."), 0, wxTOP, 3);
    box->Add(saveRow, 0, wxEXPAND);
    column->Add(box, 1, wxEXPAND | wxALL, 3);
    SetSizer(column);
    // A whole check's or update's report at a glance, lines as the console prints them.
    TextFit::openShowing(this, logText, LogColumns, LogLines);

    const std::pair<int, UpdateAction> actions[] = {
        {CheckStatusId, UpdateAction::CheckStatus},
        {UpdateKernelId, UpdateAction::UpdateKernel},
        {UpdateUserId, UpdateAction::UpdateUser},
        {UpdateAllId, UpdateAction::UpdateAll},
    };
    for (const auto& [buttonId, action] : actions)
        Bind(
            wxEVT_BUTTON, [this, action = action](wxCommandEvent&) { startAction(action); },
            buttonId);
    Bind(wxEVT_BUTTON, &SystemUpdateDialog::handleCancel, this, CancelId);
    Bind(wxEVT_BUTTON, &SystemUpdateDialog::handleSaveLog, this, SaveLogId);
    // A tool window: closing hides it, and a running action goes on behind it.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
}

SystemUpdateDialog::~SystemUpdateDialog() {
    if (stopControl) stopControl->requestStop();
    // Releases a worker that waits for a message box; what it reports from now on is dropped.
    relay.abandon();
    // Its FTP session, if any, goes before the socket layer it needs.
    runner.join();
    if (socketsStarted) wxSocketBase::Shutdown();
}

void SystemUpdateDialog::registerSettingsPages(SettingsDialog& settings) {
    SettingsPage common("System Update Settings (common)");
    common.add(SettingDescriptor::serialPort(setting::UPDATE_SERIAL_PORT_DEVICE, "Serial Port"));
    settings.addPage(common);

    SettingsPage v2("System Update Settings (V2 Devices)");
    v2.add(SettingDescriptor::file(setting::KERNEL2_PATH, "Kernel Image (.bin)",
                                   "Kernel Image (.bin)|*.bin"));
    v2.add(SettingDescriptor::file(setting::USER2_PATH, "User Image (.img)",
                                   "User Image (.img)|*.img"));
    settings.addPage(v2);

    SettingsPage v3("System Update Settings (V3 Devices)");
    v3.add(SettingDescriptor::file(setting::KERNEL3_PATH, "Kernel Image (.bin)",
                                   "Kernel Image (.bin)|*.bin"));
    v3.add(SettingDescriptor::file(setting::ROOT3_PATH, "Root Image (.dsk)",
                                   "Root Image (.dsk)|*.dsk"));
    v3.add(SettingDescriptor::file(setting::USER3_PATH, "User Image (.tar)",
                                   "Kernel Image (.tar)|*.tar"));
    settings.addPage(v3);
}

std::shared_ptr<SystemUpdateDialog::Job> SystemUpdateDialog::prepareJob(UpdateAction action) {
    // The configuration store belongs to this thread; the job reads a copy.
    auto prepared = std::make_shared<Job>(action, UpdateSequences::snapshotSettings(*this),
                                          testPauses, serialReadLimitMs);
    stopControl = prepared->control;
    showRunning(true);
    return prepared;
}

bool SystemUpdateDialog::startAction(UpdateAction action) {
    if (isRunning()) return false;
    std::shared_ptr<Job> prepared = prepareJob(action);
    runner.start(
        [prepared, &log = relay] {
            return JobResult{statusOf(prepared->run(log)), {}};
        },
        [this, action](const JobResult& result) { finishAction(action, outcomeOf(result)); });
    return true;
}

bool SystemUpdateDialog::runAction(UpdateAction action) {
    if (isRunning()) return false;
    std::shared_ptr<Job> prepared = prepareJob(action);
    const UpdateOutcome ended = prepared->run(relay);
    prepared.reset();
    finishAction(action, ended);
    return outcome == UpdateOutcome::Completed;
}

void SystemUpdateDialog::finishAction(UpdateAction action, UpdateOutcome ended) {
    stopControl.reset();
    outcome = ended;
    showRunning(false);
    if (ended == UpdateOutcome::Completed) gauge->SetValue(gauge->GetRange());
    stepText->SetLabel(wxString(UpdatePlan::actionName(action)) + " " + outcomeText(ended));
}

void SystemUpdateDialog::showRunning(bool running) {
    for (wxButton* button : actionButtons)
        button->Enable(!running);
    cancelButton->Enable(running);
    if (!running) return;
    gauge->SetRange(1);
    gauge->SetValue(0);
    stepText->SetLabel(wxEmptyString);
}

void SystemUpdateDialog::cancelAction() {
    if (!stopControl || stopControl->stopRequested()) return;
    cancelButton->Disable();
    // Queued behind what the worker has reported so far, and ahead of what it reports once
    // it has seen the request, so the note sits between those lines.
    relay.deliverAfter([this, stop = stopControl]() -> std::function<void()> {
        const char* note = stop->requestStop() == SequenceControl::Stop::AfterWrite
                               ? "Cancel requested: stopping once the flash write is complete.\n"
                               : "Cancel requested: stopping at the next safe point.\n";
        return [this, note] { append(note); };
    });
}

void SystemUpdateDialog::handleCancel(wxCommandEvent&) {
    cancelAction();
}

void SystemUpdateDialog::handleSaveLog(wxCommandEvent&) {
    FileRequest request;
    request.message = "Save Log";
    request.fileName = "update.log";
    request.wildcard = "Log files (*.log)|*.log|All files (*)|*";
    request.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    const std::optional<wxString> path = chooseFile(this, request);
    if (path) saveLog(*path);
}

bool SystemUpdateDialog::saveLog(const wxString& path) {
    std::string error;
    if (replaceFile(fileSystemPath(path), asciiText(logText->GetValue()), error, {},
                    ReplaceAccess::Shared))
        return true;
    wxMessageBox("Could not save the log to \"" + path + "\": " + error + ".", "Error",
                 wxOK | wxICON_ERROR, this);
    return false;
}

void SystemUpdateDialog::append(std::string_view text) {
    logText->AppendText(fromReport(ConsoleLogText::shown(text)));
}

void SystemUpdateDialog::repaint() {
    // Only a run on the GUI thread needs this: it blocks the paints that would follow.
    logText->Refresh();
    logText->Update();
}

void SystemUpdateDialog::logInfo(std::string_view text) {
    wxLogMessage("%s", fromReport(text));
}

void SystemUpdateDialog::showMessage(std::string_view caption, std::string_view text) {
    wxMessageBox(fromReport(text), fromReport(caption), wxOK, this);
}

void SystemUpdateDialog::progress(int step, int total, std::string_view name) {
    gauge->SetRange(total);
    gauge->SetValue(step - 1);
    stepText->SetLabel(wxString::Format("Step %d of %d: %s", step, total, fromReport(name)));
}

std::string SystemUpdateDialog::readString(const std::string& key,
                                           const std::string& fallback) const {
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config) return fallback;
    wxString value;
    if (!config->Read(fromBytes(key), &value)) return fallback;
    return namesAFile(key) ? fileSystemPath(value) : toBytes(value);
}

long SystemUpdateDialog::readNumber(const std::string& key, long fallback) const {
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->ReadLong(fromBytes(key), fallback) : fallback;
}

} // namespace kelmot
