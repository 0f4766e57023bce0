#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// Connects to a server as a gateway would, for tests.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close.
class PlayGatewayPanel : public wxDialog {
public:
    PlayGatewayPanel(wxWindow* parent, wxWindowID id, const wxString& title);
};

} // namespace kelmot
