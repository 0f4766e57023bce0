#pragma once

#include <wx/checkbox.h>

#include "settings/SmartBase.h"

namespace kelmot {

/// A check box without label bound to a boolean setting; unchecked when the key is missing.
class SmartCheckBox : public wxCheckBox, public SmartBase {
public:
    /// Creates the box and loads its value.
    SmartCheckBox(wxWindow* parent, const wxString& key);
    void load() override;
    void save() override;
    bool isChanged() override;
};

} // namespace kelmot
