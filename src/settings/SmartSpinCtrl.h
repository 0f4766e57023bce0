#pragma once

#include <optional>

#include <wx/spinctrl.h>

#include "settings/SmartBase.h"

namespace kelmot {

/// A spin control with arrow keys bound to an integer setting; shows the minimum when the
/// key is missing.
class SmartSpinCtrl : public wxSpinCtrl, public SmartBase {
public:
    /// Creates the control with the range 0 to 100 and loads its value.
    SmartSpinCtrl(wxWindow* parent, const wxString& key);
    /// What a missing key shows (the range's minimum unless set); loads again.
    void setFallback(int value);
    void load() override;
    void save() override;
    bool isChanged() override;

private:
    std::optional<int> fallback;
};

} // namespace kelmot
