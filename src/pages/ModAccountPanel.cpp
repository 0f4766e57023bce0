#include "pages/ModAccountPanel.h"

#include <wx/log.h>

namespace kelmot {

ModAccountPanel::ModAccountPanel(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    SetScrollRate(10, 10);
}

bool ModAccountPanel::refreshView() {
    wxLogDebug("ModAccountPanel::refreshView");
    return device != nullptr;
}

} // namespace kelmot
