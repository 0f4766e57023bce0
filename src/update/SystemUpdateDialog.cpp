#include "update/SystemUpdateDialog.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/protocol/ftp.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "platform/Sleeper.h"
#include "platform/Trace.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPage.h"

namespace kelmot {
namespace {

// The console and the files are single-byte; Latin-1 keeps every byte as one character.
wxString fromBytes(std::string_view text) {
    return wxString(text.data(), wxConvISO8859_1, text.size());
}

std::string toBytes(const wxString& text) {
    const wxCharBuffer bytes = text.mb_str(wxConvISO8859_1);
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

} // namespace

SystemUpdateDialog::SystemUpdateDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title), pauses(&systemSleeper()) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, CheckStatusId, "Check Status"), 0, wxALL, 3);
    buttons->Add(new wxButton(this, UpdateKernelId, "Update Kernel"), 0, wxALL, 3);
    buttons->Add(new wxButton(this, UpdateUserId, "Update User"), 0, wxALL, 3);
    buttons->Add(new wxButton(this, UpdateAllId, "Update All"), 0, wxALL, 3);
    column->Add(buttons);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, "Log");
    logText = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                             wxSize(400, 200), wxTE_MULTILINE | wxTE_READONLY | wxHSCROLL);
    box->Add(logText, 1, wxEXPAND);
    column->Add(box, 1, wxEXPAND | wxALL, 3);
    SetSizerAndFit(column);

    const std::pair<int, UpdateAction> actions[] = {
        {CheckStatusId, UpdateAction::CheckStatus},
        {UpdateKernelId, UpdateAction::UpdateKernel},
        {UpdateUserId, UpdateAction::UpdateUser},
        {UpdateAllId, UpdateAction::UpdateAll},
    };
    for (const auto& [buttonId, action] : actions)
        Bind(
            wxEVT_BUTTON, [this, action = action](wxCommandEvent&) { runAction(action); },
            buttonId);
    registerSettingsPages();
}

SystemUpdateDialog::~SystemUpdateDialog() {
    close();
}

void SystemUpdateDialog::registerSettingsPages() {
    SettingsDialog* settings = SettingsDialog::instance();
    SettingsPage common("System Update Settings (common)");
    common.add(SettingDescriptor::text(setting::UPDATE_SERIAL_PORT_DEVICE, "Serial Port"));
    settings->addPage(common);

    SettingsPage v2("System Update Settings (V2 Devices)");
    v2.add(SettingDescriptor::file(setting::KERNEL2_PATH, "Kernel Image (.bin)",
                                   "Kernel Image (.bin)|*.bin"));
    v2.add(SettingDescriptor::file(setting::USER2_PATH, "User Image (.img)",
                                   "User Image (.img)|*.img"));
    settings->addPage(v2);

    SettingsPage v3("System Update Settings (V3 Devices)");
    v3.add(SettingDescriptor::file(setting::KERNEL3_PATH, "Kernel Image (.bin)",
                                   "Kernel Image (.bin)|*.bin"));
    v3.add(SettingDescriptor::file(setting::ROOT3_PATH, "Root Image (.dsk)",
                                   "Root Image (.dsk)|*.dsk"));
    v3.add(SettingDescriptor::file(setting::USER3_PATH, "User Image (.tar)",
                                   "Kernel Image (.tar)|*.tar"));
    settings->addPage(v3);
}

bool SystemUpdateDialog::runAction(UpdateAction action) {
    UpdateSequences sequences(serial, *this, *this, *this, *pauses);
    return sequences.runAction(action);
}

void SystemUpdateDialog::append(std::string_view text) {
    logText->AppendText(fromBytes(text));
}

void SystemUpdateDialog::repaint() {
    // The action blocks the GUI thread; paint what is there now.
    logText->Refresh();
    logText->Update();
}

void SystemUpdateDialog::logInfo(std::string_view text) {
    wxLogMessage("%s", fromBytes(text));
}

void SystemUpdateDialog::showMessage(std::string_view caption, std::string_view text) {
    wxMessageBox(fromBytes(text), fromBytes(caption), wxOK, this);
}

std::string SystemUpdateDialog::readString(const std::string& key,
                                           const std::string& fallback) const {
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config) return fallback;
    wxString value;
    if (!config->Read(fromBytes(key), &value)) return fallback;
    return toBytes(value);
}

long SystemUpdateDialog::readNumber(const std::string& key, long fallback) const {
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->ReadLong(fromBytes(key), fallback) : fallback;
}

bool SystemUpdateDialog::connect(const std::string& host, std::uint16_t port,
                                 const std::string& user, const std::string& password) {
    close();
    ftp = std::make_unique<wxFTP>();
    ftp->SetUser(fromBytes(user));
    ftp->SetPassword(fromBytes(password));
    // The update blocks the program anyway; a silent server must not hold it for long.
    ftp->SetTimeout(30);
    if (!ftp->Connect(fromBytes(host), port)) {
        traceLine(TraceChannel::Err, "SystemUpdateDialog::connect: FTP login to " + host + ":" +
                                         std::to_string(port) +
                                         " failed: " + toBytes(ftp->GetLastResult()));
        ftp.reset();
        return false;
    }
    return true;
}

bool SystemUpdateDialog::setBinary() {
    return ftp && ftp->SetBinary();
}

bool SystemUpdateDialog::upload(const std::string& remotePath, std::istream& content) {
    if (!ftp) return false;
    std::unique_ptr<wxOutputStream> out(ftp->GetOutputStream(fromBytes(remotePath)));
    if (!out) return false;
    char block[8192];
    bool written = true;
    while (written && content) {
        content.read(block, sizeof block);
        const std::streamsize got = content.gcount();
        if (got <= 0) break;
        out->Write(block, static_cast<size_t>(got));
        written = out->LastWrite() == static_cast<size_t>(got);
    }
    const bool wholeFile = written && content.eof();
    // Deleting the stream waits for the server's reply on the transfer ("226").
    out.reset();
    return wholeFile && ftp->GetLastResult().StartsWith("2");
}

bool SystemUpdateDialog::remove(const std::string& remotePath) {
    return ftp && ftp->RmFile(fromBytes(remotePath));
}

void SystemUpdateDialog::close() {
    if (!ftp) return;
    ftp->Close();
    ftp.reset();
}

} // namespace kelmot
