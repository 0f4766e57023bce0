#pragma once

#include <wx/dialog.h>

#include "model/ValueTypes.h"

class wxTextCtrl;

namespace kelmot {

class IPEntry;

/// The dialog in which the user types a gateway's IP and MAC address by hand.
class DeviceAddDialog : public wxDialog {
public:
    static constexpr int MacLength = 17;

    DeviceAddDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    /// The typed address in network byte order; false only when the entry has no value.
    bool getIPAddress(Ipv4Address& address);
    void setIPAddress(const Ipv4Address& address);
    /// The typed MAC address; an empty field gives all zero; false when it does not parse.
    bool getMacAddress(MacAddress& mac) const;
    void setMacAddress(const MacAddress& mac);

    /// Shows what the dialog holds (as the library does when the dialog is shown again
    /// after a refused address) and puts the focus into the first empty octet, if any.
    bool TransferDataToWindow() override;

    IPEntry& ipEntry() { return *entry; }
    wxTextCtrl* macField() const { return macText; }

private:
    IPEntry* entry = nullptr;
    wxTextCtrl* macText = nullptr;
};

} // namespace kelmot
