#include "discovery/IPEntry.h"

#include <algorithm>

#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace kelmot {

IPEntry::IPEntry(wxWindow* parent, wxWindowID id)
    : wxBoxSizer(wxHORIZONTAL),
      windowId(id), validators{IPValidator(&octets[0]), IPValidator(&octets[1]),
                               IPValidator(&octets[2]), IPValidator(&octets[3])} {
    int width = 30;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (n > 0) Add(new wxStaticText(parent, wxID_ANY, "."), 0, wxALIGN_BOTTOM);
        fields[n] = new wxTextCtrl(parent, windowId, wxEmptyString, wxDefaultPosition,
                                   wxSize(30, -1), 0, validators[n], "text");
        // 30 pixels holds three digits with a thin native border, but GTK themes pad
        // their entries so that 192 shows as "19": grow the fields to what "255" needs
        // (the same for all four, so measured once).
        if (n == 0)
            width =
                std::max(width, fields[0]->GetSizeFromTextSize(fields[0]->GetTextExtent("255")).x);
        fields[n]->SetMinSize(wxSize(width, -1));
        Add(fields[n], 0, wxALIGN_BOTTOM);
    }
    setValue(0);
}

bool IPEntry::setValue(std::uint32_t value) {
    for (std::size_t n = 0; n < octets.size(); ++n) {
        octets[n] = static_cast<std::uint8_t>(value >> (8 * (3 - n)));
        fields[n]->GetValidator()->TransferToWindow();
    }
    return true;
}

bool IPEntry::getValue(std::uint32_t* value) {
    if (!value) return false;
    std::uint32_t combined = 0;
    for (std::size_t n = 0; n < octets.size(); ++n) {
        fields[n]->GetValidator()->TransferFromWindow();
        combined = (combined << 8) | octets[n];
    }
    *value = combined;
    return true;
}

void IPEntry::enable(bool flag) {
    for (wxTextCtrl* f : fields)
        f->Enable(flag);
}

} // namespace kelmot
