#include "settings/SmartCheckBox.h"

#include <wx/config.h>

namespace kelmot {

SmartCheckBox::SmartCheckBox(wxWindow* parent, const wxString& key)
    : wxCheckBox(parent, wxID_ANY, wxEmptyString), SmartBase(key) {
    load();
}

void SmartCheckBox::load() {
    bool value = false;
    if (wxConfigBase* config = store()) config->Read(key(), &value, false);
    SetValue(value);
}

void SmartCheckBox::save() {
    if (wxConfigBase* config = store()) config->Write(key(), GetValue());
}

bool SmartCheckBox::isChanged() {
    // A missing key compares as checked, so an unchecked box that was never saved counts
    // as a change.
    bool stored = true;
    if (wxConfigBase* config = store()) config->Read(key(), &stored, true);
    return stored != GetValue();
}

} // namespace kelmot
