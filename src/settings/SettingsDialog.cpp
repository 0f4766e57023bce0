/*
 * Hosts a choice book with one SettingsPanel per added page and Save Changes and Clear Changes
 * buttons below. Every handler acts only on the panel currently shown. Save Changes saves it and
 * flushes the configuration, Clear Changes reloads it, and leaving a page or closing the dialog
 * asks first when edits are pending. A page is reloaded from the store whenever it is selected or
 * the dialog is shown. The file chooser is kept here so pages added later get the latest one.
 */
#include "settings/SettingsDialog.h"

#include <wx/button.h>
#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include "settings/SettingsPage.h"
#include "settings/SettingsPanel.h"

namespace kelmot {
namespace {
const char* const UnsavedCaption = "Changes are Unsaved";
} // namespace

SettingsDialog::SettingsDialog(wxWindow* parent, wxWindowID id, const wxString& title)
    : wxDialog(parent, id, title), fileChooser(systemFileChooser()) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    book = new wxChoicebook(this, PagesId);
    column->Add(book, 1, wxEXPAND | wxALL, 3);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, SaveChangesId, "Save Changes"), 0, wxALL, 3);
    buttons->Add(new wxButton(this, ClearChangesId, "Clear Changes"), 0, wxALL, 3);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    SetSizerAndFit(column);

    Bind(wxEVT_BUTTON, &SettingsDialog::handleSaveChanges, this, SaveChangesId);
    Bind(wxEVT_BUTTON, &SettingsDialog::handleClearChanges, this, ClearChangesId);
    book->Bind(wxEVT_CHOICEBOOK_PAGE_CHANGING, &SettingsDialog::handlePageChanging, this);
    book->Bind(wxEVT_CHOICEBOOK_PAGE_CHANGED, &SettingsDialog::handlePageChanged, this);
    Bind(wxEVT_CLOSE_WINDOW, &SettingsDialog::handleClose, this);
}

bool SettingsDialog::addPage(const SettingsPage& page) {
    // The panel is a child window of the book, which owns and destroys it. It receives the chooser
    // held now, so it follows any earlier setFileChooser.
    book->AddPage(new SettingsPanel(book, page, fileChooser), wxString::FromUTF8(page.title()),
                  false);
    // Refitting lets the dialog grow to hold the largest page added so far.
    GetSizer()->SetSizeHints(this);
    Fit();
    return true;
}

int SettingsDialog::showSettings() {
    SettingsPanel* panel = currentPanel();
    // With no pages GetSelection gives wxNOT_FOUND, panelAt turns that into null, and nothing is
    // shown.
    if (!panel) return wxID_CANCEL;
    // Only the shown page is reloaded; any other page reloads in handlePageChanged when it is
    // selected.
    panel->loadAll();
    Show();
    return wxID_OK;
}

void SettingsDialog::setFileChooser(FileChooser chooser) {
    fileChooser = std::move(chooser);
    for (std::size_t n = 0; n < book->GetPageCount(); ++n)
        panelAt(static_cast<int>(n))->setFileChooser(fileChooser);
}

SettingsPanel* SettingsDialog::currentPanel() const {
    return panelAt(book->GetSelection());
}

SettingsPanel* SettingsDialog::panelAt(int index) const {
    // This guards both wxNOT_FOUND (-1) and indexes past the last page. The cast relies on each
    // page having been added through addPage.
    if (index < 0 || static_cast<size_t>(index) >= book->GetPageCount()) return nullptr;
    return static_cast<SettingsPanel*>(book->GetPage(static_cast<size_t>(index)));
}

void SettingsDialog::handleSaveChanges(wxCommandEvent&) {
    SettingsPanel* panel = currentPanel();
    // A failed saveAll has already shown its problem, so nothing is flushed.
    if (!panel || !panel->saveAll()) return;
    // Written through at once, so a crash later in the run does not lose the settings.
    if (wxConfigBase* config = wxConfigBase::Get(false)) config->Flush();
}

void SettingsDialog::handleClearChanges(wxCommandEvent&) {
    if (SettingsPanel* panel = currentPanel()) panel->loadAll();
}

void SettingsDialog::handlePageChanging(wxBookCtrlEvent& event) {
    // Skip lets the book's own handling go on; only Veto below stops the change.
    event.Skip();
    SettingsPanel* leaving = panelAt(event.GetOldSelection());
    if (!leaving || !leaving->isChanged()) return;
    const int answer = wxMessageBox("Settings changed but not saved. Do you wish to save now? "
                                    "(selecting no will discard changes.)",
                                    UnsavedCaption, wxYES_NO | wxYES_DEFAULT, this);
    // On No nothing is reloaded now. The edits stay in the leaving panel until it is selected
    // again, when handlePageChanged reloads it from the store and drops them.
    if (answer == wxYES) {
        // A value that cannot be stored keeps the user on its page to mend it.
        if (!leaving->saveAll()) {
            event.Veto();
            return;
        }
        if (wxConfigBase* config = wxConfigBase::Get(false)) config->Flush();
    }
}

void SettingsDialog::handlePageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    if (SettingsPanel* shown = panelAt(event.GetSelection())) shown->loadAll();
}

void SettingsDialog::handleClose(wxCloseEvent& event) {
    if (!event.CanVeto()) {
        Destroy();
        return;
    }
    SettingsPanel* panel = currentPanel();
    // Only the shown page is checked, since leaving any other page already asked about its edits.
    if (panel && panel->isChanged()) {
        const int answer = wxMessageBox("Settings changed but not saved. Continue without "
                                        "saving? (Clicking YES will discard changes.)",
                                        UnsavedCaption, wxYES_NO | wxNO_DEFAULT, this);
        if (answer != wxYES) {
            event.Veto();
            return;
        }
    }
    // Hiding keeps the pages for the next showSettings, which reloads the shown page.
    Hide();
}

} // namespace kelmot
