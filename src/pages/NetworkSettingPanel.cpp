#include "pages/NetworkSettingPanel.h"

#include <wx/log.h>

namespace kelmot {

NetworkSettingPanel::NetworkSettingPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    SetScrollRate(10, 10);
}

bool NetworkSettingPanel::refreshView() {
    wxLogDebug("NetworkSettingPanel::refreshView");
    return device != nullptr;
}

} // namespace kelmot
