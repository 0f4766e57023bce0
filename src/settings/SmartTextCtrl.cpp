#include "settings/SmartTextCtrl.h"

#include <wx/config.h>

namespace kelmot {

SmartTextCtrl::SmartTextCtrl(wxWindow* parent, const wxString& key, long style,
                             const wxString& fallback, Check check)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, -1), style),
      SmartBase(key), fallback(fallback), check(std::move(check)) {
    load();
}

void SmartTextCtrl::load() {
    wxConfigBase* config = store();
    ChangeValue(config ? config->Read(key(), fallback) : fallback);
}

wxString SmartTextCtrl::problem() {
    if (!check) return wxString();
    return wxString::FromUTF8(check(GetValue().utf8_string()));
}

void SmartTextCtrl::save() {
    if (wxConfigBase* config = store()) config->Write(key(), GetValue());
}

bool SmartTextCtrl::isChanged() {
    wxConfigBase* config = store();
    return (config ? config->Read(key(), fallback) : fallback) != GetValue();
}

} // namespace kelmot
