#include "pages/APSettingPanel.h"

#include <wx/log.h>

namespace kelmot {

APSettingPanel::APSettingPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    SetScrollRate(10, 10);
}

bool APSettingPanel::refreshView() {
    wxLogDebug("APSettingPanel::refreshView");
    return device != nullptr;
}

} // namespace kelmot
