#include "discovery/IPEntry.h"

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/validate.h>

#include "discovery/TextFit.h"
#include "platform/DottedQuad.h"

namespace kelmot {

IPEntry::IPEntry(wxWindow* parent, wxWindowID id)
    : wxBoxSizer(wxHORIZONTAL),
      windowId(id), validators{IPValidator(&octets[0]), IPValidator(&octets[1]),
                               IPValidator(&octets[2]), IPValidator(&octets[3])} {
    int width = 30;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (n > 0) Add(new wxStaticText(parent, wxID_ANY, "."), 0, wxALIGN_BOTTOM);
        validators[n].setKeyHook([this, n](int keyCode) { return handleKey(n, keyCode); });
        fields[n] = new wxTextCtrl(parent, windowId, wxEmptyString, wxDefaultPosition,
                                   wxSize(30, -1), 0, validators[n], "text");
        fields[n]->Bind(wxEVT_TEXT, [this, n](wxCommandEvent& event) { handleText(n, event); });
        fields[n]->Bind(wxEVT_TEXT_PASTE,
                        [this](wxClipboardTextEvent& event) { handlePaste(event); });
        // 30 pixels holds three digits with a thin native border, but GTK themes pad
        // their entries so that 192 shows as "19".
        fields[n]->SetMinSize(wxSize(width, -1));
        TextFit::fit(fields[n], "255");
        Add(fields[n], 0, wxALIGN_BOTTOM);
    }
    setValue(0);
}

bool IPEntry::setValue(std::uint32_t value) {
    const bool nested = filling;
    filling = true;
    for (std::size_t n = 0; n < octets.size(); ++n) {
        octets[n] = static_cast<std::uint8_t>(value >> (8 * (3 - n)));
        fields[n]->GetValidator()->TransferToWindow();
        accepted[n] = fields[n]->GetValue();
    }
    filling = nested;
    return true;
}

bool IPEntry::getValue(std::uint32_t* value) {
    if (!value) return false;
    std::uint32_t combined = 0;
    bool complete = true;
    for (std::size_t n = 0; n < octets.size(); ++n) {
        complete = complete && !fields[n]->GetValue().empty();
        fields[n]->GetValidator()->TransferFromWindow();
        combined = (combined << 8) | octets[n];
    }
    *value = combined;
    return complete;
}

bool IPEntry::pasteAddress(const wxString& text) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    std::uint32_t address = 0;
    if (!parseDottedQuad(trimmed.utf8_string(), address)) return false;
    return setValue(address);
}

bool IPEntry::handleKey(std::size_t n, int keyCode) {
    const bool afterThirdDigit = advancedInto == n;
    advancedInto = NoField;
    if (keyCode == '.') {
        // "192." moves on by itself after the 2: the dot the user types next is the
        // one already taken.
        if (!afterThirdDigit && n + 1 < fields.size()) moveTo(n + 1, true);
        return true;
    }
    if (keyCode == WXK_BACK && n > 0 && fields[n]->GetValue().empty()) {
        moveTo(n - 1, false);
        return true;
    }
    return false;
}

void IPEntry::moveTo(std::size_t n, bool selectAll) {
    fields[n]->SetFocus();
    if (selectAll)
        fields[n]->SelectAll();
    else
        fields[n]->SetInsertionPointEnd();
}

void IPEntry::handleText(std::size_t n, wxCommandEvent& event) {
    if (filling) { // setValue's own: the window above still hears of the change
        event.Skip();
        return;
    }
    wxTextCtrl* field = fields[n];
    const wxString text = field->GetValue();
    if (IPValidator::isEditableOctet(text)) {
        accepted[n] = text;
        // Three digits fill an octet: typing goes on in the next one, as in a dotted address.
        if (text.length() == 3 && field->HasFocus() && n + 1 < fields.size() &&
            field->GetInsertionPoint() == 3) {
            moveTo(n + 1, true);
            advancedInto = n + 1;
        }
        event.Skip();
        return;
    }
    // The X selection's middle click inserts without a key or a paste event: a whole
    // address fills the entry, anything else is refused as the key filter would.
    if (pasteAddress(text)) return;
    field->ChangeValue(accepted[n]);
    field->SetInsertionPointEnd();
    if (!wxValidator::IsSilent()) wxBell();
}

void IPEntry::handlePaste(wxClipboardTextEvent& event) {
    wxString pasted;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            pasted = data.GetText();
        wxTheClipboard->Close();
    }
    if (pasteAddress(pasted)) return;
    // Digits that keep the octet a number go in; the text handler refuses the rest.
    event.Skip();
}

void IPEntry::enable(bool flag) {
    for (wxTextCtrl* f : fields)
        f->Enable(flag);
}

} // namespace kelmot
