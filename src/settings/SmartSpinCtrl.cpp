#include "settings/SmartSpinCtrl.h"

#include <wx/config.h>

namespace kelmot {

SmartSpinCtrl::SmartSpinCtrl(wxWindow* parent, const wxString& key)
    : wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                 0, 100, 0),
      SmartBase(key) {
    load();
}

void SmartSpinCtrl::load() {
    long value = GetMin();
    if (wxConfigBase* config = store()) value = config->ReadLong(key(), GetMin());
    SetValue(static_cast<int>(value));
}

void SmartSpinCtrl::save() {
    if (wxConfigBase* config = store()) config->Write(key(), static_cast<long>(GetValue()));
}

bool SmartSpinCtrl::isChanged() {
    wxConfigBase* config = store();
    return (config ? config->ReadLong(key(), 0) : 0L) != GetValue();
}

} // namespace kelmot
