#include "diagnostics/PlayGatewayPanel.h"

namespace kelmot {

PlayGatewayPanel::PlayGatewayPanel(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title) {}

} // namespace kelmot
