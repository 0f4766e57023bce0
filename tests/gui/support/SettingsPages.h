#pragma once
// Driving the window's Settings dialog as a user does: showing one of its pages and
// pressing "Save Changes".

#include <wx/choicebk.h>

#include "app/KelmotTopFrame.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPanel.h"

namespace kelmot::test {

/// Shows the Settings dialog's page titled `title`; null when it has none.
inline SettingsPanel* showSettingsPage(KelmotTopFrame& frame, const wxString& title) {
    wxChoicebook* book = frame.settingsDialog()->pages();
    for (size_t n = 0; n < book->GetPageCount(); ++n) {
        if (book->GetPageText(n) != title) continue;
        book->SetSelection(n);
        return static_cast<SettingsPanel*>(book->GetPage(n));
    }
    return nullptr;
}

/// Presses "Save Changes" on the page shown.
inline void saveSettingsPage(KelmotTopFrame& frame) {
    wxCommandEvent event(wxEVT_BUTTON, SettingsDialog::SaveChangesId);
    frame.settingsDialog()->GetEventHandler()->ProcessEvent(event);
}

} // namespace kelmot::test
