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
    wxConfigBase* config = store();
    if (!config) return;
    config->Write(key(), GetValue());
    // What the store now gives: a password cleared out of the keyring reads as its
    // default, and the field would otherwise count as changed ever after.
    ChangeValue(config->Read(key(), fallback));
}

bool SmartTextCtrl::isChanged() {
    wxConfigBase* config = store();
    return (config ? config->Read(key(), fallback) : fallback) != GetValue();
}

} // namespace kelmot
