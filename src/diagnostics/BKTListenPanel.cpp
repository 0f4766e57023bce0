#include "diagnostics/BKTListenPanel.h"

namespace kelmot {

BKTListenPanel::BKTListenPanel(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title) {}

} // namespace kelmot
