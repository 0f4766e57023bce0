/*
 * Builds a standalone check window with three address rows and a Verify button. Pressing Verify
 * reads all three fields, runs the shared address check, and shows the success box only when both
 * steps pass. Each failing step has already shown its own message.
 */
#include "pages/NetworkValidateDialog.h"

#include <cstdint>

#include <wx/button.h>
#include <wx/sizer.h>

#include "discovery/IPEntry.h"
#include "pages/PageSupport.h"

namespace kelmot {

NetworkValidateDialog::NetworkValidateDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    ipField = PageSupport::addAddressRow(this, grid, "IP Address: ", IpId);
    maskField = PageSupport::addAddressRow(this, grid, "Subnet Mask: ", MaskId);
    gatewayField = PageSupport::addAddressRow(this, grid, "Gateway: ", GatewayId);
    PageSupport::addItem(grid, new wxButton(this, VerifyId, "Verify"));
    SetSizerAndFit(grid);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { handleVerify(); }, VerifyId);
}

void NetworkValidateDialog::handleVerify() {
    std::uint32_t ip = 0;
    std::uint32_t mask = 0;
    std::uint32_t gateway = 0;
    // Reading stops at an empty octet before any check runs. The arguments go as ip, gateway,
    // mask, not in the rows' order of ip, mask, gateway.
    if (PageSupport::readNetworkEntries(this, ipField, gatewayField, maskField, ip, gateway,
                                        mask) &&
        PageSupport::validateNetworkSettings(this, ip, gateway, mask))
        PageSupport::showSettingsGood(this);
}

} // namespace kelmot
