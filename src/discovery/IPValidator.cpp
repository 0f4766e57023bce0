/*
 * Ties one text field to one optional byte: it filters the field's typed characters through
 * OctetEditor and moves the value between the field and the byte. editorKey turns wx key codes
 * into the editor's codes; a key hook set by the owner takes over each key, and its true lets the
 * toolkit insert the key itself. TransferFromWindow and Validate read the text with
 * OctetEditor::readOctet, with empty text meaning no octet, and TransferToWindow writes the byte
 * back, or empty text when none is held.
 */
#include "discovery/IPValidator.h"

#include <algorithm>

#include <wx/textctrl.h>
#include <wx/utils.h>

namespace kelmot {

IPValidator::IPValidator(Octet* octet) : octet(octet) {
    Bind(wxEVT_CHAR, &IPValidator::handleChar, this);
}

IPValidator::IPValidator(const IPValidator& other)
    : wxValidator(other), octet(other.octet), keyHook(other.keyHook) {
    // Bind registrations belong to one object and are not copied with it, so a copy of the
    // validator binds its own handler or it would hear no keys.
    Bind(wxEVT_CHAR, &IPValidator::handleChar, this);
}

wxTextCtrl* IPValidator::field() const {
    return dynamic_cast<wxTextCtrl*>(GetWindow());
}

int IPValidator::editorKey(const wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Keypad digits become the plain digit characters, e.g. WXK_NUMPAD0 + 7 gives '7'.
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return '0' + (code - WXK_NUMPAD0);
    switch (code) {
    case WXK_NUMPAD_DECIMAL:
        return '.';
    case WXK_NUMPAD_ENTER:
        return OctetEditor::ReturnKey;
    case WXK_HOME:
    case WXK_END:
    case WXK_LEFT:
    case WXK_RIGHT:
        return OctetEditor::CaretKey;
    case WXK_INSERT:
        if (event.ShiftDown()) return OctetEditor::PasteKey;
        if (event.ControlDown()) return OctetEditor::CopyKey;
        return code;
    case WXK_DELETE:
        return event.ShiftDown() ? OctetEditor::CutKey : OctetEditor::DeleteKey;
    default:
        // The GUI library's codes below 128 are the characters' own (Backspace 8, Tab 9,
        // Return 13, Escape 27, Ctrl+V 22...).
        return code;
    }
}

OctetEditor::Field IPValidator::editorField(const wxTextCtrl* field) {
    long from = 0;
    long to = 0;
    field->GetSelection(&from, &to);
    OctetEditor::Field edited;
    edited.text = field->GetValue().utf8_string();
    edited.from = static_cast<std::size_t>(std::max(0L, from));
    // A reversed or missing selection end is raised to `from`, so `to` is never below `from`.
    edited.to = static_cast<std::size_t>(std::max(from, to));
    return edited;
}

bool IPValidator::acceptsKey(const wxString& text, long from, long to, int keyCode) {
    OctetEditor::Field field;
    field.text = text.utf8_string();
    field.from = static_cast<std::size_t>(std::max(0L, from));
    field.to = static_cast<std::size_t>(std::max(from, to));
    // A made-up char event runs the key through the same translation as a real one, with a default
    // place.
    wxKeyEvent event(wxEVT_CHAR);
    event.m_keyCode = keyCode;
    return OctetEditor::key(field, editorKey(event), {}).action != OctetEditor::Action::Refuse;
}

void IPValidator::handleChar(wxKeyEvent& event) {
    wxTextCtrl* text = field();
    if (!text) {
        event.Skip();
        return;
    }
    if (keyHook) {
        if (keyHook(editorKey(event))) event.Skip();
        return;
    }
    const OctetEditor::KeyResult result = OctetEditor::key(editorField(text), editorKey(event), {});
    switch (result.action) {
    case OctetEditor::Action::Pass:
        event.Skip();
        return;
    case OctetEditor::Action::Edit:
    case OctetEditor::Action::Advance:
        text->SetValue(wxString::FromUTF8(result.field.text));
        text->SetSelection(static_cast<long>(result.field.from),
                           static_cast<long>(result.field.to));
        return;
    case OctetEditor::Action::Refuse:
        if (!wxValidator::IsSilent()) wxBell();
        return;
    default:
        return;
    }
}

bool IPValidator::Validate(wxWindow* /*parent*/) {
    wxTextCtrl* text = field();
    if (!text || !octet) return false;
    const std::string shown = text->GetValue().utf8_string();
    std::uint8_t value = 0;
    if (OctetEditor::readOctet(shown, value)) {
        *octet = value;
        return true;
    }
    // An emptied field stays empty for the entry to refuse as a whole: showing the old
    // byte again would let a second click send an address the user never typed.
    if (shown.empty()) return true;
    // Text that is neither an octet nor empty is replaced by the stored byte, and the check fails.
    TransferToWindow();
    return false;
}

bool IPValidator::TransferToWindow() {
    if (wxTextCtrl* text = field(); text && octet)
        text->SetValue(*octet ? wxString::Format("%u", unsigned{**octet}) : wxString());
    return true;
}

bool IPValidator::TransferFromWindow() {
    wxTextCtrl* text = field();
    // Without a field or a byte there is nothing to read, and this counts as success.
    if (!text || !octet) return true;
    const std::string shown = text->GetValue().utf8_string();
    std::uint8_t value = 0;
    if (shown.empty()) {
        octet->reset();
        return true;
    }
    // Text that is no octet fails and leaves the stored byte as it was.
    if (!OctetEditor::readOctet(shown, value)) return false;
    *octet = value;
    return true;
}

} // namespace kelmot
