#include "pages/FirewallSettingPanel.h"

#include <wx/log.h>

namespace kelmot {

FirewallSettingPanel::FirewallSettingPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    SetScrollRate(10, 10);
}

bool FirewallSettingPanel::refreshView() {
    wxLogDebug("FirewallSettingPanel::refreshView");
    return device != nullptr;
}

} // namespace kelmot
