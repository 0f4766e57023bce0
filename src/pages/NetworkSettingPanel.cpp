/*
 * The Network Settings page edits one interface's record inside the device's network settings; the
 * table's only entry is LAN1, "eth" number 0. currentInterface reads the chosen record, or a
 * default under that entry's key. typeChanged and handleAddressChange write one member back at
 * once through storeInterface. refreshView fills the fields under the updating flag so their text
 * events store nothing. Verify and Apply check static entries through PageSupport, Retrieve
 * fetches one interface from the gateway, and Apply sends the chosen record.
 */
#include "pages/NetworkSettingPanel.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "discovery/IPEntry.h"
#include "gateway/GatewaySections.h"
#include "pages/PageSupport.h"
#include "ui/GatewayCommand.h"

namespace kelmot {

namespace {

// A label in the choice, plus the type and number that form the interface key: "eth" and 0 give
// "eth0".
struct InterfaceEntry {
    const char* shownAs;
    const char* deviceType;
    int deviceNum;
};

const InterfaceEntry Interfaces[] = {{"LAN1", "eth", 0}};
constexpr int InterfaceCount = static_cast<int>(sizeof(Interfaces) / sizeof(Interfaces[0]));

} // namespace

NetworkSettingPanel::NetworkSettingPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    updating = true;
    auto* top = new wxBoxSizer(wxVERTICAL);

    interfaceChoice = new wxChoice(this, InterfaceId);
    for (const InterfaceEntry& entry : Interfaces)
        interfaceChoice->Append(entry.shownAs);
    interfaceChoice->SetSelection(0);
    PageSupport::addItem(top, interfaceChoice);

    auto* radios = new wxBoxSizer(wxHORIZONTAL);
    dhcpButton =
        new wxRadioButton(this, DhcpId, "DHCP", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    staticButton = new wxRadioButton(this, StaticId, "Static IP");
    radios->Add(dhcpButton);
    radios->Add(staticButton);
    PageSupport::addItem(top, radios);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    ipField = PageSupport::addAddressRow(this, grid, "IP Address: ", IpId);
    maskField = PageSupport::addAddressRow(this, grid, "Subnet Mask: ", MaskId);
    gatewayField = PageSupport::addAddressRow(this, grid, "Gateway: ", GatewayId);
    PageSupport::addItem(top, grid);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ApplyId, "Apply"));
    buttons->Add(new wxButton(this, RetrieveId, "Retrieve"));
    verifyButton = new wxButton(this, VerifyId, "Verify");
    buttons->Add(verifyButton);
    PageSupport::addItem(top, buttons);
    PageSupport::setPageSizer(this, top);

    dhcpButton->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { typeChanged(); });
    staticButton->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { typeChanged(); });
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) { handleAddressChange(ipField, &NetworkSetting::networkIP); },
        IpId);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) {
            handleAddressChange(gatewayField, &NetworkSetting::networkGateway);
        },
        GatewayId);
    Bind(
        wxEVT_TEXT,
        [this](wxCommandEvent&) { handleAddressChange(maskField, &NetworkSetting::networkMask); },
        MaskId);
    interfaceChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { refreshView(); });
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleApply(); }, ApplyId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleRetrieve(); }, RetrieveId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleVerify(); }, VerifyId);
    updateEnabling();
    updating = false;
}

// Returns false only without a device or with an out-of-range selection such as -1. Otherwise it
// returns true, and madeDefault tells whether the record is a fresh default because the device has
// nothing under the key.
bool NetworkSettingPanel::currentInterface(NetworkSetting& record, bool* madeDefault) {
    if (madeDefault) *madeDefault = false;
    const int index = interfaceChoice->GetSelection();
    if (!device || index < 0 || index >= InterfaceCount) return false;
    const InterfaceEntry& entry = Interfaces[index];
    const CGNetworkSettings settings = device->getNetworkSettings();
    const std::string key = std::string(entry.deviceType) + std::to_string(entry.deviceNum);
    if (settings.getInterface(key, record)) return true;
    record.reset();
    record.deviceType = entry.deviceType;
    record.deviceNum = entry.deviceNum;
    if (madeDefault) *madeDefault = true;
    return true;
}

// The record replaces or adds the interface in a copy of the settings, and the whole copy is
// written back.
void NetworkSettingPanel::storeInterface(const NetworkSetting& record) {
    if (!device) return;
    CGNetworkSettings settings = device->getNetworkSettings();
    settings.setInterface(record);
    device->setNetworkSettings(settings);
}

bool NetworkSettingPanel::refreshView() {
    if (!device) return false;
    NetworkSetting record;
    // The result is ignored: with a device set and selection 0, the record is either the stored
    // one or a default.
    currentInterface(record);
    updating = true;
    ipField->setValue(record.networkIP.hostOrder());
    gatewayField->setValue(record.networkGateway.hostOrder());
    maskField->setValue(record.networkMask.hostOrder());
    // configType true means a static address and false means DHCP.
    dhcpButton->SetValue(!record.configType);
    staticButton->SetValue(record.configType);
    updateEnabling();
    Enable(!device->getMac().isZero());
    updating = false;
    return true;
}

void NetworkSettingPanel::updateEnabling() {
    const bool isStatic = staticButton->GetValue();
    ipField->enable(isStatic);
    maskField->enable(isStatic);
    gatewayField->enable(isStatic);
    verifyButton->Enable(isStatic);
}

// A default record is stored too, so choosing DHCP or Static creates the interface's record in the
// device.
void NetworkSettingPanel::typeChanged() {
    NetworkSetting record;
    currentInterface(record);
    record.configType = staticButton->GetValue();
    storeInterface(record);
    updateEnabling();
}

void NetworkSettingPanel::handleAddressChange(IPEntry* field, Ipv4Address NetworkSetting::*member) {
    if (updating) return;
    NetworkSetting record;
    currentInterface(record);
    std::uint32_t value = 0;
    // While an octet is empty the field holds no address: the record keeps the last one
    // the field showed whole, and Apply refuses the gap.
    if (!field->getValue(&value)) return;
    record.*member = Ipv4Address::fromHostOrder(value);
    storeInterface(record);
}

// With DHCP no address is checked. With a static address all three fields must read whole and then
// pass validateNetworkSettings.
bool NetworkSettingPanel::entriesPass() {
    if (dhcpButton->GetValue()) return true;
    std::uint32_t ip = 0;
    std::uint32_t gateway = 0;
    std::uint32_t mask = 0;
    return PageSupport::readNetworkEntries(this, ipField, gatewayField, maskField, ip, gateway,
                                           mask) &&
           PageSupport::validateNetworkSettings(this, ip, gateway, mask);
}

void NetworkSettingPanel::handleVerify() {
    if (entriesPass()) PageSupport::showSettingsGood(this);
}

void NetworkSettingPanel::handleRetrieve() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    NetworkSetting record;
    currentInterface(record);
    // The index is captured now, so the fetch and the store both use the interface chosen when
    // Retrieve was pressed.
    const int index = interfaceChoice->GetSelection();
    if (wxMessageBox("If you have entered settings for this interface they will be overwritten. "
                     "Continue?",
                     "Confirm", wxYES_NO, this) != wxYES)
        return;
    GatewayCommand command(this, *link);
    command.prepare = [index](const Ipv4Address&) -> GatewayCommand::Exchange {
        // An out-of-range index gives an empty exchange.
        if (index < 0 || index >= InterfaceCount) return {};
        const std::string type = Interfaces[index].deviceType;
        const int number = Interfaces[index].deviceNum;
        return [type, number](const GatewayLink& own, const Ipv4Address& at, Device& into) {
            return GatewaySections::fetchInterface(own, at, type, number, into);
        };
    };
    command.failure = {
        [](const Ipv4Address& address, int status) {
            wxLogError("Failed to retrieve network settings for device at %s", address.toString());
            wxLogError("%s", GatewayCommand::failedWithError("Network config retrieve", status));
        },
        "Network config", "Could not retrieve network config"};
    // record starts as what the device held before the exchange. getInterface overwrites it when
    // the answer has the key; otherwise the earlier record, possibly a default, is stored again.
    // The lambda is mutable because it writes to its own copy of record.
    command.store = [this, index, record](const Ipv4Address& address,
                                          const Device& answer) mutable {
        const std::string key =
            Interfaces[index].deviceType + std::to_string(Interfaces[index].deviceNum);
        answer.getNetworkSettings().getInterface(key, record);
        storeInterface(record);
        refreshView();
        wxLogMessage("Retrieved network settings for device at %s", address.toString());
    };
    command.run(*device);
}

void NetworkSettingPanel::handleApply() {
    if (!device) {
        wxLogError("Current device is NULL");
        return;
    }
    if (!entriesPass()) return;
    GatewayCommand command(this, *link);
    // The record is read when the command runs, after entriesPass. handleAddressChange has already
    // stored the fields, so it holds what the page shows.
    command.prepare = [this](const Ipv4Address&) -> GatewayCommand::Exchange {
        NetworkSetting record;
        bool madeDefault = false;
        if (!currentInterface(record, &madeDefault)) {
            wxLogError("No settings found for selected device/interface");
            return {};
        }
        // Sending what the page shows is an edit of the device, defaults included.
        if (madeDefault) storeInterface(record);
        // The record is captured by value, and the device argument goes unused because nothing is
        // read back.
        return [record](const GatewayLink& own, const Ipv4Address& at, Device&) {
            return GatewaySections::sendInterface(own, at, record);
        };
    };
    command.failure = GatewayCommand::failedWithError("Network config update failed",
                                                      "Network config", "Network config failed");
    command.succeeded = [this](const Ipv4Address&) {
        wxLogMessage("Updated network config");
        wxMessageBox("Network config updated. Reboot the gateway for changes to take effect.",
                     "Network config", wxOK, this);
    };
    command.run(*device);
}

} // namespace kelmot
