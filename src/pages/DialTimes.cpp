#include "pages/DialTimes.h"

#include <wx/log.h>

namespace kelmot {

DialTimes::DialTimes(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxTAB_TRAVERSAL) {
    SetScrollRate(10, 10);
}

bool DialTimes::refreshView() {
    wxLogDebug("DialTimes::refreshView");
    return device != nullptr;
}

} // namespace kelmot
