/*
 * Shows and updates the packages in the gateway's ten firmware slots. The slot chooser and two
 * read-only fields show what the Device last recorded for the chosen slot. "Check Current" asks
 * the gateway for package status through a GatewayCommand, copies the answer's applications into
 * the device and redisplays. "Update Firmware" asks for a file, remembers its folder and name for
 * that slot, and uploads it to the slot. The handlers test `device` but dereference `link`, so
 * setGatewayLink must be called before either button is used.
 */
#include "pages/APSettingPanel.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gateway/GatewaySections.h"
#include "model/CGApplications.h"
#include "pages/PageSupport.h"
#include "ui/FileSystemPath.h"
#include "ui/GatewayCommand.h"

namespace kelmot {

namespace {

// One slot: the text the chooser shows and the wildcard the file dialog offers for it.
struct Slot {
    const char* name;
    const char* filter;
};

// A slot's position in this table is its number: it is the chooser index, the index given to
// entryFor and the slot passed to uploadPackage. Reordering the table changes which gateway slot
// each entry reaches. The two "Unused" slots accept any file.
const Slot Slots[APSettingPanel::SlotCount] = {
    {"Application Manager", "Application Manager Firmware (.apm)|*.apm"},
    {"Modem Dialer", "Modem Dialer Firmware (.mdm)|*.mdm"},
    {"Network Proxy", "Network Proxy Firmware (.pxy)|*.pxy"},
    {"Unused", "All files |*.*"},
    {"Unused", "All files |*.*"},
    {"Application 1", "Application (*.ap)|*.ap"},
    {"Application 2", "Application (*.ap)|*.ap"},
    {"Application 3", "Application (*.ap)|*.ap"},
    {"Application 4", "Application (*.ap)|*.ap"},
    {"Application 5", "Application (*.ap)|*.ap"},
};

// The index of "Application 1", the slot the chooser opens on.
constexpr int FirstApplication = 5;

} // namespace

APSettingPanel::APSettingPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL),
      fileChooser(systemFileChooser()) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Current Application"), 0, wxALIGN_CENTER);
    choice = new wxChoice(this, SlotId);
    for (const Slot& slot : Slots)
        choice->Append(slot.name);
    choice->SetSelection(FirstApplication);
    row->Add(choice, 0, wxALIGN_CENTER);
    PageSupport::addItem(top, row);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    // A long name and version reads whole in a wider window.
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, "Current Version:"));
    version = new wxTextCtrl(this, wxID_ANY, "Unknown", wxDefaultPosition, wxSize(200, -1),
                             wxTE_READONLY);
    grid->Add(version, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "Start at Boot: "));
    startAtBoot = new wxTextCtrl(this, StartAtBootId, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxTE_READONLY);
    grid->Add(startAtBoot, 0, wxEXPAND);
    grid->Add(new wxButton(this, CheckId, "Check Current"));
    grid->Add(new wxButton(this, UpdateId, "Update Firmware"));
    top->Add(grid, 0, wxEXPAND | wxALL, PageSupport::Border);
    PageSupport::setPageSizer(this, top);

    // Picking another slot only redisplays what the device already holds; nothing is asked of the
    // gateway.
    choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { refreshView(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleUpdateFirmware(); }, UpdateId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleCheckCurrent(); }, CheckId);
}

bool APSettingPanel::refreshView() {
    if (!device) return false;
    populateFromModel();
    // The page stays disabled while the device's MAC is all zero.
    Enable(!device->getMac().isZero());
    return true;
}

void APSettingPanel::populateFromModel() {
    if (!device) return;
    const int slot = choice->GetSelection();
    const ApplicationEntry entry =
        device->getApplications().entryFor(static_cast<std::uint32_t>(std::max(0, slot)));
    version->ChangeValue(wxString::FromUTF8(entry.name));
    startAtBoot->ChangeValue(entry.active ? "Yes" : "No");
}

void APSettingPanel::handleCheckCurrent() {
    if (!device) return;
    GatewayCommand command(this, *link);
    // This page ends silently without a contact address.
    command.quietWithoutContact = true;
    // The exchange is fixed; the address is not needed to choose it.
    command.prepare = [](const Ipv4Address&) -> GatewayCommand::Exchange {
        wxLogMessage("Retrieving application status");
        return GatewaySections::fetchPackageStatus;
    };
    // The first member logs the gateway's error status; the two strings go with it to
    // GatewayCommand.
    command.failure = {
        [](const Ipv4Address&, int status) {
            wxLogMessage("%s", GatewayCommand::failedWithError("Application status check", status));
        },
        "Status", "Could not retrieve status."};
    // Only the applications are taken from the answer; the rest of the page's device is left as it
    // was.
    command.store = [this](const Ipv4Address&, const Device& answer) {
        wxLogMessage("Retrieved application status");
        device->setApplications(answer.getApplications());
    };
    const GatewayCommand::End end = command.run(*device);
    // The fields are repainted after a completed or failed run only. Any other end leaves them
    // showing the old values.
    if (end == GatewayCommand::End::Failed || end == GatewayCommand::End::Done) populateFromModel();
}

void APSettingPanel::handleUpdateFirmware() {
    if (!device) return;
    const int slot = choice->GetSelection();
    // Guards the per-slot arrays and the Slots table against a -1 selection.
    if (slot < 0 || slot >= SlotCount) return;
    FileRequest request;
    request.message = "Select a file to open";
    // Each slot remembers its own last folder and file name, so the dialog reopens where that
    // slot's previous upload came from.
    request.directory = directories[slot];
    request.fileName = fileNames[slot];
    request.wildcard = Slots[slot].filter;
    request.style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    GatewayCommand command(this, *link);
    command.quietWithoutContact = true;
    // The file is chosen inside prepare, so the dialog opens only when GatewayCommand runs this
    // step. If the dialog is cancelled, an empty Exchange is returned and nothing is uploaded.
    command.prepare = [this, slot, request](const Ipv4Address&) -> GatewayCommand::Exchange {
        const std::optional<wxString> path = fileChooser(this, request);
        if (!path) return {};
        const wxFileName chosen(*path);
        // The folder and name are saved once a file is picked, before the upload runs, so they are
        // kept even if the upload then fails.
        directories[slot] = chosen.GetPath();
        fileNames[slot] = chosen.GetFullName();
        wxLogMessage("Updating package %s", Slots[slot].name);
        wxLogMessage("File is \"%s\"", *path);
        // The path is converted to a plain string before capture, so the returned exchange holds
        // its own copy of the slot number and file name.
        const std::string file = fileSystemPath(*path);
        return [slot, file](const GatewayLink& own, const Ipv4Address& at, Device&) {
            return GatewaySections::uploadPackage(own, at, slot, file);
        };
    };
    command.failure = {[](const Ipv4Address&, int status) {
                           wxLogMessage(
                               "%s", GatewayCommand::failedWithError("Application update", status));
                       },
                       "Application Update", "Application updated failed."};
    // The success message warns that the device reboots after an update.
    command.succeeded = [this](const Ipv4Address&) {
        wxLogMessage("Updated application");
        wxMessageBox("Application updated. Device will reboot.", "Application Update", wxOK, this);
    };
    command.run(*device);
}

} // namespace kelmot
