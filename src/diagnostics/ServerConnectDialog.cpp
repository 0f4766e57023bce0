#include "diagnostics/ServerConnectDialog.h"

namespace kelmot {

ServerConnectDialog::ServerConnectDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title) {}

} // namespace kelmot
