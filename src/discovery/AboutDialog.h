#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// The information box about the tool: name, version, maker, the XML parser it uses and
/// where its log file is.
class AboutDialog : public wxDialog {
public:
    /// `logLine` says where the log file is kept (or that none is).
    AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxString& logLine);

    /// The version line, "Version 1.1.0".
    static wxString versionLine();
};

} // namespace kelmot
