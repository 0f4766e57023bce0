#include "pages/FirewallSettingPanel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "gateway/GatewaySections.h"
#include "pages/PageSupport.h"
#include "ui/GatewayJob.h"

namespace kelmot {

namespace {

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
    Enable(device && !device->getMac().isZero());
    int selection = 0;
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
    Ipv4Address address;
    if (!PageSupport::contactAddress(*device, address)) return;
    Device fetched;
    const int status = GatewayJob::fetchInto(this, *link, address, *device,
                                             GatewaySections::fetchSharing, fetched);
    if (status == GwStatus::Cancelled) return;
    if (status != 0) {
        wxLogError("Failed to retrieve network sharing settings for device at %s",
                   address.toString());
        PageSupport::reportFailure(this, "Network sharing config retrieve", status,
                                   "Connection Sharing config",
                                   "Could not retrieve connection sharing config");
        return;
    }
    if (!GatewayJob::stillFor(*device, fetched.getMac())) return;
    device->setFirewallSettings(fetched.getFirewallSettings());
    refreshView();
    wxLogMessage("Retrieved network sharing settings for device at %s", address.toString());
}

void FirewallSettingPanel::handleApply() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    const Device sent = *device;
    Ipv4Address address;
    if (!PageSupport::contactAddress(*device, address)) return;
    const int status =
        GatewayJob::run(this, *link, address, [sent, address](const GatewayLink& own) {
            return GatewaySections::sendSharing(own, address, sent);
        });
    if (status == GwStatus::Cancelled) return;
    if (status != 0) {
        PageSupport::reportFailure(this, "Firewall config update failed", status, "Firewall config",
                                   "Firewall config failed");
        return;
    }
    wxLogMessage("Updated network config");
    wxMessageBox("Firewall config updated. Reboot the gateway for changes to take effect.",
                 "Firewall config", wxOK, this);
}

} // namespace kelmot
