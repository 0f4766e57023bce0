/*
 * The Connection Sharing page turns a three-entry choice into the device's NAT setting and shared
 * interface. Each pick is written into the device at once. Retrieve replaces the device's firewall
 * settings with the gateway's and redisplays them, and Apply sends the stored settings to the
 * gateway, both through a GatewayCommand. refreshView reads the device back into the choice.
 * setDevice and setGatewayLink must be called before the buttons are used, because both handlers
 * build their command from the link.
 */
#include "pages/FirewallSettingPanel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gateway/GatewaySections.h"
#include "pages/PageSupport.h"
#include "ui/GatewayCommand.h"

namespace kelmot {

namespace {

// Pairs a label in the choice with the interface name kept in the settings; the choice's selection
// index is the index into Shared.
struct SharedEntry {
    const char* shownAs;
    const char* sharedIF;
};

// Index 0 turns sharing off and keeps whatever interface was named before.
const SharedEntry Shared[] = {{"None", ""}, {"LAN1", "eth0"}, {"Modem", "ppp0"}};
constexpr int SharedCount = static_cast<int>(sizeof(Shared) / sizeof(Shared[0]));

} // namespace

FirewallSettingPanel::FirewallSettingPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, "Shared Connection "));
    choice = new wxChoice(this, SharedId);
    for (const SharedEntry& entry : Shared)
        choice->Append(entry.shownAs);
    choice->SetSelection(0);
    row->Add(choice);
    PageSupport::addItem(top, row);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ApplyId, "Apply"));
    buttons->Add(new wxButton(this, RetrieveId, "Retrieve"));
    PageSupport::addItem(top, buttons);
    PageSupport::setPageSizer(this, top);

    choice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { handleSharedChoice(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleApply(); }, ApplyId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleRetrieve(); }, RetrieveId);
}

bool FirewallSettingPanel::refreshView() {
    const CGFirewallSettings settings =
        device ? device->getFirewallSettings() : CGFirewallSettings();
    // The page stays disabled when no device is set or the device's MAC is zero.
    Enable(device && !device->getMac().isZero());
    int selection = 0;
    // With NAT off the choice shows "None" even if an interface name is stored. With NAT on it
    // shows the entry whose interface matches: "ppp0" selects 2, "Modem". A name missing from the
    // table falls back to 0.
    if (settings.isNatEnabled()) {
        for (int n = 1; n < SharedCount; ++n)
            if (settings.getSharedIF() == Shared[n].sharedIF) selection = n;
    }
    choice->SetSelection(selection);
    return device != nullptr;
}

void FirewallSettingPanel::handleSharedChoice() {
    if (!device) return;
    CGFirewallSettings settings = device->getFirewallSettings();
    const int index = choice->GetSelection();
    // Index 0, or -1 when nothing is selected, turns NAT off without touching the stored interface
    // name.
    if (index > 0 && index < SharedCount) {
        settings.setNatEnabled(true);
        settings.setSharedIF(Shared[index].sharedIF);
    } else {
        settings.setNatEnabled(false);
    }
    device->setFirewallSettings(settings);
}

void FirewallSettingPanel::handleRetrieve() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    // The answer device holds what fetchSharing read, and only its firewall settings are copied
    // into the working device before the page is redisplayed.
    GatewayCommand command(this, *link);
    command.exchange = GatewaySections::fetchSharing;
    command.failure = {
        [](const Ipv4Address& address, int status) {
            wxLogError("Failed to retrieve network sharing settings for device at %s",
                       address.toString());
            wxLogError("%s",
                       GatewayCommand::failedWithError("Network sharing config retrieve", status));
        },
        "Connection Sharing config", "Could not retrieve connection sharing config"};
    command.store = [this](const Ipv4Address& address, const Device& answer) {
        device->setFirewallSettings(answer.getFirewallSettings());
        refreshView();
        wxLogMessage("Retrieved network sharing settings for device at %s", address.toString());
    };
    command.run(*device);
}

void FirewallSettingPanel::handleApply() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    GatewayCommand command(this, *link);
    command.exchange = GatewaySections::sendSharing;
    // Apply sends what handleSharedChoice last stored in the device, not a fresh reading of the
    // choice.
    command.failure = GatewayCommand::failedWithError("Firewall config update failed",
                                                      "Firewall config", "Firewall config failed");
    command.succeeded = [this](const Ipv4Address&) {
        wxLogMessage("Updated network config");
        wxMessageBox("Firewall config updated. Reboot the gateway for changes to take effect.",
                     "Firewall config", wxOK, this);
    };
    command.run(*device);
}

} // namespace kelmot
