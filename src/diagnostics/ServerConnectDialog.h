#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// Tests the PC's connection towards the data-centre server.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close.
class ServerConnectDialog : public wxDialog {
public:
    ServerConnectDialog(wxWindow* parent, wxWindowID id, const wxString& title);
};

} // namespace kelmot
