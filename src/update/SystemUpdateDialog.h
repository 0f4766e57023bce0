#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// Loads firmware onto a gateway over its serial console and FTP.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close.
class SystemUpdateDialog : public wxDialog {
public:
    SystemUpdateDialog(wxWindow* parent, wxWindowID id, const wxString& title);
};

} // namespace kelmot
