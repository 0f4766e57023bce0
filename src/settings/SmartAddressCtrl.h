#pragma once

#include <string>

#include <wx/panel.h>

#include "settings/SmartBase.h"

namespace kelmot {

class IPEntry;

/// A four-field address entry bound to a string setting that holds a dotted IPv4 address;
/// shows the fallback when the key is missing, and empty fields when the stored text is
/// no address (so nothing unreadable passes for one).
class SmartAddressCtrl : public wxPanel, public SmartBase {
public:
    /// Creates the entry and loads its value; `label` names the setting in problem().
    SmartAddressCtrl(wxWindow* parent, const wxString& key, const wxString& label,
                     const wxString& fallback);
    void load() override;
    void save() override;
    bool isChanged() override;
    /// "LABEL: fill in all four numbers" while an octet is empty.
    wxString problem() override;

    IPEntry& entry() { return *fields; }
    /// The address shown, as the store keeps it; empty while an octet is empty.
    wxString shownText();

private:
    wxString stored();

    wxString label;
    wxString fallback;
    IPEntry* fields = nullptr;
};

} // namespace kelmot
