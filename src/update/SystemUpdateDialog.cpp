#include "update/SystemUpdateDialog.h"

namespace kelmot {

SystemUpdateDialog::SystemUpdateDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title) {}

} // namespace kelmot
