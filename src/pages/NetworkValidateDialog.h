#pragma once

#include <wx/dialog.h>

namespace kelmot {

class IPEntry;

/// Checks a set of IP address, netmask and gateway without a device.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close.
class NetworkValidateDialog : public wxDialog {
public:
    enum { VerifyId = 5999, IpId = 6000, MaskId = 6001, GatewayId = 6002 };

    NetworkValidateDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    IPEntry* ipEntry() const { return ipField; }
    IPEntry* maskEntry() const { return maskField; }
    IPEntry* gatewayEntry() const { return gatewayField; }

private:
    void handleVerify();

    IPEntry* ipField = nullptr;
    IPEntry* maskField = nullptr;
    IPEntry* gatewayField = nullptr;
};

} // namespace kelmot
