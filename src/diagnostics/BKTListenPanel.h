#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// Collects the debug messages that gateways broadcast.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close.
class BKTListenPanel : public wxDialog {
public:
    BKTListenPanel(wxWindow* parent, wxWindowID id, const wxString& title);
};

} // namespace kelmot
