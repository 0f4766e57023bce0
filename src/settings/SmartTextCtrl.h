#pragma once

#include <functional>
#include <string>

#include <wx/textctrl.h>

#include "settings/SmartBase.h"

namespace kelmot {

/// A 300-pixel text field bound to a string setting; empty (or the fallback given) when
/// the key is missing. A masked one (wxTE_PASSWORD) shows dots only.
class SmartTextCtrl : public wxTextCtrl, public SmartBase {
public:
    using Check = std::function<std::string(const std::string&)>;

    /// Creates the field and loads its value.
    SmartTextCtrl(wxWindow* parent, const wxString& key, long style = 0,
                  const wxString& fallback = wxString(), Check check = Check());
    void load() override;
    void save() override;
    bool isChanged() override;
    wxString problem() override;

private:
    wxString fallback;
    Check check;
};

} // namespace kelmot
