/*
 * Binds a 0 to 100 spin control to an integer key, with an optional fallback that a missing key
 * shows and compares against.
 */
#include "settings/SmartSpinCtrl.h"

#include <wx/config.h>

namespace kelmot {

SmartSpinCtrl::SmartSpinCtrl(wxWindow* parent, const wxString& key)
    : wxSpinCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                 0, 100, 0),
      SmartBase(key) {
    load();
}

void SmartSpinCtrl::setFallback(int value) {
    fallback = value;
    // Reloads so that a missing key shows the new fallback at once.
    load();
}

void SmartSpinCtrl::load() {
    const long missing = fallback ? *fallback : GetMin();
    long value = missing;
    if (wxConfigBase* config = store()) value = config->ReadLong(key(), missing);
    SetValue(static_cast<int>(value));
}

void SmartSpinCtrl::save() {
    if (wxConfigBase* config = store()) config->Write(key(), static_cast<long>(GetValue()));
}

bool SmartSpinCtrl::isChanged() {
    wxConfigBase* config = store();
    // Without a fallback, a missing key compares as 0 here, while load shows GetMin().
    const long missing = fallback ? *fallback : 0L;
    return (config ? config->ReadLong(key(), missing) : missing) != GetValue();
}

} // namespace kelmot
