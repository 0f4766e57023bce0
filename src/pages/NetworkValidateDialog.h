#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// Checks a set of IP address, netmask and gateway without a device.
/// A tool window of the main frame: created hidden, shown modeless, hidden on close.
class NetworkValidateDialog : public wxDialog {
public:
    NetworkValidateDialog(wxWindow* parent, wxWindowID id, const wxString& title);
};

} // namespace kelmot
