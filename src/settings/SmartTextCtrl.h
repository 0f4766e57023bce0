#pragma once

#include <wx/textctrl.h>

#include "settings/SmartBase.h"

namespace kelmot {

/// A 300-pixel text field bound to a string setting; empty when the key is missing.
class SmartTextCtrl : public wxTextCtrl, public SmartBase {
public:
    /// Creates the field and loads its value.
    SmartTextCtrl(wxWindow* parent, const wxString& key);
    void load() override;
    void save() override;
    bool isChanged() override;
};

} // namespace kelmot
