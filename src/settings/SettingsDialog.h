#pragma once

#include <wx/dialog.h>

#include "ui/FileChooser.h"

class wxBookCtrlEvent;
class wxChoicebook;
class wxCloseEvent;
class wxCommandEvent;

namespace kelmot {

class SettingsPage;
class SettingsPanel;

/// The program settings dialog. Its owner (the main window) adds the pages of bound
/// settings the subsystems describe; the dialog saves or reloads the page shown and asks
/// before unsaved edits are lost.
class SettingsDialog : public wxDialog {
public:
    static constexpr int SaveChangesId = 6000;
    static constexpr int ClearChangesId = 6001;
    static constexpr int PagesId = 6002;

    SettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title);

    /// Builds a panel from `page` and appends it under the page's title (not selected);
    /// the caller keeps the page. Returns true.
    bool addPage(const SettingsPage& page);
    /// Reloads the current page and shows the dialog modeless; without pages it shows
    /// nothing and returns Cancel.
    int showSettings();

    /// Replaces the chooser every file setting asks through, on the pages added so far and
    /// on those still to come (tests script it); the modal file dialog until then.
    void setFileChooser(FileChooser chooser);

    /// The page shown, or null before any page was added.
    SettingsPanel* currentPanel() const;
    wxChoicebook* pages() const { return book; }

private:
    void handleSaveChanges(wxCommandEvent& event);
    void handleClearChanges(wxCommandEvent& event);
    void handlePageChanging(wxBookCtrlEvent& event);
    void handlePageChanged(wxBookCtrlEvent& event);
    void handleClose(wxCloseEvent& event);
    SettingsPanel* panelAt(int index) const;

    wxChoicebook* book = nullptr;
    FileChooser fileChooser;
};

} // namespace kelmot
