#pragma once

#include <array>

#include <wx/dialog.h>

#include "diagnostics/SystemStatusText.h"
#include "gateway/GatewayLink.h"
#include "model/ValueTypes.h"

class wxTextCtrl;

namespace kelmot {

/// The low-level system status of one gateway (uptime, load, memory, image versions),
/// fetched with getSysInfo. Created hidden with the main frame, shown modeless.
class SystemStatusDialog : public wxDialog {
public:
    static constexpr int RefreshId = 5999;
    /// The text fields in layout order: MAC, IP, then the SystemStatusText fields.
    static constexpr std::size_t FieldCount = 2 + SystemStatusText::FieldCount;

    SystemStatusDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    /// Keeps the gateway's address (network byte order) and MAC, refreshes, and shows the
    /// dialog when that worked. Returns whether it did.
    bool showFor(const Ipv4Address& address, const MacAddress& mac);
    /// Fetches the status and shows it; on failure logs, shows "Failed to retrieve status"
    /// and leaves the other fields as they were.
    bool refresh();
    /// How the dialog reaches the gateway (not owned; the frame's link).
    void setGatewayLink(const GatewayLink* link) { this->link = link; }

    wxTextCtrl* field(std::size_t n) const { return fields.at(n); }

private:
    void handleDone();

    Ipv4Address gatewayAddress;
    MacAddress gatewayMac;
    const GatewayLink* link = nullptr;
    std::array<wxTextCtrl*, FieldCount> fields{};
};

} // namespace kelmot
