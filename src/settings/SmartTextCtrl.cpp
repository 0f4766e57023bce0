#include "settings/SmartTextCtrl.h"

#include <wx/config.h>

namespace kelmot {

SmartTextCtrl::SmartTextCtrl(wxWindow* parent, const wxString& key)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1)),
      SmartBase(key) {
    load();
}

void SmartTextCtrl::load() {
    wxConfigBase* config = store();
    ChangeValue(config ? config->Read(key(), wxString()) : wxString());
}

void SmartTextCtrl::save() {
    if (wxConfigBase* config = store()) config->Write(key(), GetValue());
}

bool SmartTextCtrl::isChanged() {
    wxConfigBase* config = store();
    return (config ? config->Read(key(), wxString()) : wxString()) != GetValue();
}

} // namespace kelmot
