#pragma once

#include <wx/dialog.h>

namespace kelmot {

/// The program settings dialog; one per run. Its pages arrive with the firmware update.
class SettingsDialog : public wxDialog {
public:
    SettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title);
    ~SettingsDialog() override;

    /// The shared dialog, created without a parent ("Settings") on first use.
    static SettingsDialog* instance();
    /// Makes `dialog` the shared one (the main frame installs its own).
    static void setInstance(SettingsDialog* dialog);

    /// Shows the current page modeless; without pages it shows nothing and returns Cancel.
    int showSettings();
};

} // namespace kelmot
