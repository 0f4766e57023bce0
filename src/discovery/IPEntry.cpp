#include "discovery/IPEntry.h"

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/validate.h>

#include "ui/TextFit.h"

namespace kelmot {
namespace {

/// The text on the clipboard, or in the X primary selection (what a middle click pastes).
wxString clipboardText(bool primary) {
    wxString text;
    wxTheClipboard->UsePrimarySelection(primary);
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if ((wxTheClipboard->IsSupported(wxDF_UNICODETEXT) ||
             wxTheClipboard->IsSupported(wxDF_TEXT)) &&
            wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
    }
    wxTheClipboard->UsePrimarySelection(false);
    return text;
}

} // namespace

IPEntry::IPEntry(wxWindow* parent, wxWindowID id)
    : wxBoxSizer(wxHORIZONTAL),
      windowId(id), validators{IPValidator(&octets[0]), IPValidator(&octets[1]),
                               IPValidator(&octets[2]), IPValidator(&octets[3])} {
    int width = 30;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (n > 0) Add(new wxStaticText(parent, wxID_ANY, "."), 0, wxALIGN_BOTTOM);
        validators[n].setKeyHook([this, n](int key) { return handleKey(n, key); });
        fields[n] = new wxTextCtrl(parent, windowId, wxEmptyString, wxDefaultPosition,
                                   wxSize(30, -1), 0, validators[n], "text");
        wxTextCtrl* field = fields[n];
        field->Bind(wxEVT_TEXT, [this, n](wxCommandEvent& event) { handleText(n, event); });
        field->Bind(wxEVT_TEXT_PASTE,
                    [this, n](wxClipboardTextEvent& event) { handlePaste(n, event); });
        field->Bind(wxEVT_MIDDLE_DOWN,
                    [this, n](wxMouseEvent& event) { handleMiddleClick(n, event); });
        field->Bind(wxEVT_SET_FOCUS, [this, n](wxFocusEvent& event) { handleFocus(n, event); });
        field->Bind(wxEVT_LEFT_DOWN, [this, n](wxMouseEvent& event) {
            if (wxWindow::FindFocus() != fields[n]) clickedInto = n;
            advancedInto = NoField;
            event.Skip();
        });
        // The toolkit puts the caret where the click landed once the button is released:
        // a click that brought the focus selects the octet instead, so typing replaces it.
        field->Bind(wxEVT_LEFT_UP, [this, n](wxMouseEvent& event) {
            event.Skip();
            if (clickedInto != n) return;
            clickedInto = NoField;
            fields[n]->CallAfter([this, n, keys = keyCount] {
                if (keys == keyCount && !fields[n]->HasSelection()) fields[n]->SelectAll();
            });
        });
        // 30 pixels holds three digits with a thin native border, but GTK themes pad
        // their entries so that 192 shows as "19".
        field->SetMinSize(wxSize(width, -1));
        TextFit::fit(field, "255");
        Add(field, 0, wxALIGN_BOTTOM);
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
        complete = fields[n]->GetValidator()->TransferFromWindow() && complete;
        complete = complete && octets[n].has_value();
        combined = (combined << 8) | octets[n].value_or(0);
    }
    if (complete) *value = combined;
    return complete;
}

bool IPEntry::focusFirstEmpty() {
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (fields[n]->GetValue().empty()) {
            moveTo(n, true);
            return true;
        }
    }
    return false;
}

void IPEntry::beep() {
    if (!wxValidator::IsSilent()) wxBell();
}

bool IPEntry::handleKey(std::size_t n, int key) {
    ++keyCount;
    const OctetEditor::Place place{n == 0, n + 1 == fields.size(), advancedInto == n};
    advancedInto = NoField;
    const OctetEditor::KeyResult result =
        OctetEditor::key(IPValidator::editorField(fields[n]), key, place);
    switch (result.action) {
    case OctetEditor::Action::Pass:
        return true;
    case OctetEditor::Action::Refuse:
        beep();
        return false;
    case OctetEditor::Action::Ignore:
        return false;
    case OctetEditor::Action::Edit:
        show(n, result.field);
        return false;
    case OctetEditor::Action::Advance:
        show(n, result.field);
        moveTo(n + 1, true);
        advancedInto = n + 1;
        return false;
    case OctetEditor::Action::Next:
        moveTo(n + 1, true);
        return false;
    case OctetEditor::Action::Previous:
        moveTo(n - 1, false);
        return false;
    case OctetEditor::Action::Paste:
        pasteInto(n, clipboardText(false), result.field);
        return false;
    }
    return false;
}

void IPEntry::show(std::size_t n, const OctetEditor::Field& shown) {
    const wxString text = wxString::FromUTF8(shown.text);
    if (fields[n]->GetValue() != text) fields[n]->SetValue(text);
    fields[n]->SetSelection(static_cast<long>(shown.from), static_cast<long>(shown.to));
}

bool IPEntry::pasteInto(std::size_t n, const wxString& text, const OctetEditor::Field& at) {
    const OctetEditor::PasteResult result = OctetEditor::paste(at, text.utf8_string());
    switch (result.kind) {
    case OctetEditor::PasteKind::Octet:
        show(n, result.field);
        return true;
    case OctetEditor::PasteKind::Address:
        setValue(result.address);
        moveTo(fields.size() - 1, false);
        return true;
    case OctetEditor::PasteKind::Refused:
        break;
    }
    beep();
    return false;
}

void IPEntry::moveTo(std::size_t n, bool selectAll) {
    caretAtEnd = selectAll ? NoField : n;
    fields[n]->SetFocus();
    if (selectAll)
        fields[n]->SelectAll();
    else
        fields[n]->SetInsertionPointEnd();
}

void IPEntry::handleFocus(std::size_t n, wxFocusEvent& event) {
    event.Skip();
    // The toolkit places its own caret once the focus has arrived: the octet is selected
    // after that, so that typing replaces it (Backspace's step back keeps the caret at
    // the end instead). Keys typed before this runs have been placed already and stay.
    fields[n]->CallAfter([this, n, keys = keyCount] {
        const bool toEnd = caretAtEnd == n;
        if (toEnd) caretAtEnd = NoField;
        if (wxWindow::FindFocus() != fields[n] || keys != keyCount) return;
        if (toEnd)
            fields[n]->SetInsertionPointEnd();
        else if (clickedInto != n)
            fields[n]->SelectAll();
    });
}

void IPEntry::handleText(std::size_t n, wxCommandEvent& event) {
    if (filling) { // setValue's own: the window above still hears of the change
        event.Skip();
        return;
    }
    wxTextCtrl* field = fields[n];
    const wxString text = field->GetValue();
    if (OctetEditor::isOctetText(text.utf8_string())) {
        accepted[n] = text;
        event.Skip();
        return;
    }
    // Text that came in some other way (dragged in, a program's SetValue) and is no octet
    // is put back: guessing an address from it could take a digit of the old text along.
    field->ChangeValue(accepted[n]);
    field->SetInsertionPointEnd();
    beep();
}

void IPEntry::handlePaste(std::size_t n, wxClipboardTextEvent& event) {
    // Not skipped: the field never inserts pasted text itself.
    (void)event;
    pasteInto(n, clipboardText(false), IPValidator::editorField(fields[n]));
}

void IPEntry::handleMiddleClick(std::size_t n, wxMouseEvent& event) {
    wxTextCtrl* field = fields[n];
    if (!field->IsEnabled() || !field->IsEditable()) {
        event.Skip();
        return;
    }
    // The X selection goes in where the click landed, by the same rules as any paste;
    // the toolkit's own insertion is not let through.
    long position = field->GetLastPosition();
    field->HitTest(event.GetPosition(), &position);
    OctetEditor::Field at = IPValidator::editorField(field);
    at.from = at.to = static_cast<std::size_t>(std::clamp(position, 0L, field->GetLastPosition()));
    pasteInto(n, clipboardText(true), at);
}

void IPEntry::enable(bool flag) {
    for (wxTextCtrl* f : fields)
        f->Enable(flag);
}

} // namespace kelmot
