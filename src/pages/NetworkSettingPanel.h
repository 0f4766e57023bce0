#pragma once

#include <cstdint>

#include <wx/scrolwin.h>

#include "gateway/GatewayLink.h"
#include "model/Device.h"
#include "model/NetworkSetting.h"

class wxButton;
class wxChoice;
class wxRadioButton;

namespace kelmot {

class IPEntry;

/// The Network page: the gateway's LAN addressing.
/// Edits the frame's working device in place: every change is stored at once.
class NetworkSettingPanel : public wxScrolledWindow {
public:
    enum {
        StaticId = 1,
        DhcpId = 2,
        IpId = 5999,
        GatewayId = 6000,
        MaskId = 6001,
        InterfaceId = 6002,
        ApplyId = 6003,
        RetrieveId = 6004,
        VerifyId = 6005,
    };

    NetworkSettingPanel(wxWindow* parent, wxWindowID id);

    /// The device the page edits (not owned); nothing is shown until refreshView.
    void setDevice(Device* device) { this->device = device; }
    /// How the page reaches the gateway (not owned; the frame's link).
    void setGatewayLink(const GatewayLink* link) { this->link = link; }
    /// Redisplays the chosen interface's record (defaults when the device has none, not
    /// stored until the user edits them); false without a device.
    bool refreshView();

    /// The chosen interface's record, or the defaults for it when the device has none
    /// (never stored here: looking at a page must not change the session; `madeDefault`
    /// then says so); false when there is no device or interface.
    bool currentInterface(NetworkSetting& record, bool* madeDefault = nullptr);
    /// Stores the record into the device's network settings.
    void storeInterface(const NetworkSetting& record);

    IPEntry* ipEntry() const { return ipField; }
    IPEntry* gatewayEntry() const { return gatewayField; }
    IPEntry* maskEntry() const { return maskField; }

private:
    void updateEnabling();
    void typeChanged();
    void handleAddressChange(IPEntry* field, Ipv4Address NetworkSetting::*member);
    /// The "Verify" check: DHCP passes unchecked; static entries go through the address check.
    bool entriesPass();
    void handleVerify();
    void handleRetrieve();
    void handleApply();

    Device* device = nullptr;
    const GatewayLink* link = nullptr;
    bool updating = false;
    wxChoice* interfaceChoice = nullptr;
    wxRadioButton* dhcpButton = nullptr;
    wxRadioButton* staticButton = nullptr;
    IPEntry* ipField = nullptr;
    IPEntry* maskField = nullptr;
    IPEntry* gatewayField = nullptr;
    wxButton* verifyButton = nullptr;
};

} // namespace kelmot
