#include "pages/NetworkValidateDialog.h"

namespace kelmot {

NetworkValidateDialog::NetworkValidateDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title) {}

} // namespace kelmot
