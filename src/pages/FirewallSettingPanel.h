#pragma once

#include <wx/scrolwin.h>

#include "gateway/GatewayLink.h"
#include "model/Device.h"

class wxChoice;

namespace kelmot {

/// The Connection Sharing page: NAT towards the gateway's uplink.
/// Edits the frame's working device in place: every choice is stored at once.
class FirewallSettingPanel : public wxScrolledWindow {
public:
    enum { ApplyId = 5999, RetrieveId = 6000, SharedId = 6001 };

    FirewallSettingPanel(wxWindow* parent, wxWindowID id);

    /// The device the page edits (not owned); nothing is shown until refreshView.
    void setDevice(Device* device) { this->device = device; }
    /// How the page reaches the gateway (not owned; the frame's link).
    void setGatewayLink(const GatewayLink* link) { this->link = link; }
    /// Redisplays the page from the device; false when no device is set.
    bool refreshView();

    wxChoice* sharedChoice() const { return choice; }

private:
    void handleSharedChoice();
    void handleRetrieve();
    void handleApply();

    Device* device = nullptr;
    const GatewayLink* link = nullptr;
    wxChoice* choice = nullptr;
};

} // namespace kelmot
