#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// The information box about the tool: name, version, maker and the XML parser it uses.
class AboutDialog : public wxDialog {
public:
    AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    /// The version line, "Version 1.1.0".
    static wxString versionLine();
};

} // namespace kelmot
