/*
 * Binds one configuration key to a four-field IPv4 entry. load fills the fields from the stored
 * dotted text or the fallback, and shownText turns complete fields back into dotted text for
 * problem, save and isChanged.
 */
#include "settings/SmartAddressCtrl.h"

#include <wx/config.h>
#include <wx/textctrl.h>

#include "discovery/IPEntry.h"
#include "model/ValueTypes.h"
#include "platform/DottedQuad.h"

namespace kelmot {

SmartAddressCtrl::SmartAddressCtrl(wxWindow* parent, const wxString& key, const wxString& label,
                                   const wxString& fallback)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL), SmartBase(key),
      label(label), fallback(fallback) {
    fields = new IPEntry(this, wxID_ANY);
    SetSizerAndFit(fields);
    // Loading here means the entry shows the stored value before the panel's first loadAll.
    load();
}

wxString SmartAddressCtrl::stored() {
    wxConfigBase* config = store();
    return config ? config->Read(key(), fallback) : fallback;
}

void SmartAddressCtrl::load() {
    wxString text = stored();
    text.Trim(true).Trim(false);
    std::uint32_t address = 0;
    if (parseDottedQuad(text.utf8_string(), address)) {
        fields->setValue(address);
        return;
    }
    // Stored text that does not parse empties all four fields, and ChangeValue does so without
    // sending text events.
    for (std::size_t n = 0; n < 4; ++n)
        fields->field(n)->ChangeValue(wxString());
}

wxString SmartAddressCtrl::shownText() {
    std::uint32_t address = 0;
    // shownText is empty unless the fields give a full address; problem reports that case and save
    // skips it.
    if (!fields->getValue(&address)) return wxString();
    return wxString::FromUTF8(Ipv4Address::fromHostOrder(address).toString());
}

wxString SmartAddressCtrl::problem() {
    if (!shownText().empty()) return wxString();
    return label + ": fill in all four numbers";
}

void SmartAddressCtrl::save() {
    const wxString text = shownText();
    if (wxConfigBase* config = store(); config && !text.empty()) config->Write(key(), text);
}

bool SmartAddressCtrl::isChanged() {
    // The raw stored text is compared with the reformatted fields, so an unparsable stored value
    // reads as changed, while an empty one does not.
    return stored() != shownText();
}

} // namespace kelmot
