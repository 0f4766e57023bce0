/*
 * Keeps a text field to printable US-ASCII in two steps: typed characters of code 128 and above
 * are refused at the key, and Validate strips whatever pasting let in.
 */
#include "ui/AsciiValidator.h"

#include <wx/textctrl.h>
#include <wx/utils.h>

namespace kelmot {
namespace {
bool printable(wxUniChar c) {
    // Space through tilde only, so tabs, newlines and DEL count as not printable.
    return c >= 32 && c <= 126;
}
} // namespace

AsciiValidator::AsciiValidator() {
    Bind(wxEVT_CHAR, &AsciiValidator::handleChar, this);
}

// Clone copies through here, and each copy binds its own handler, since a binding names its own
// object.
AsciiValidator::AsciiValidator(const AsciiValidator& other) : wxValidator(other) {
    Bind(wxEVT_CHAR, &AsciiValidator::handleChar, this);
}

bool AsciiValidator::acceptsKey(int unicodeKey) {
    // Control characters (editing keys, clipboard shortcuts) and keys that are not
    // characters insert nothing themselves.
    return unicodeKey == WXK_NONE || unicodeKey < 128;
}

bool AsciiValidator::isPrintableAscii(const wxString& text) {
    for (wxUniChar c : text)
        if (!printable(c)) return false;
    return true;
}

void AsciiValidator::handleChar(wxKeyEvent& event) {
    if (acceptsKey(event.GetUnicodeKey())) {
        event.Skip();
        return;
    }
    // Because the event is not skipped, the refused character is never inserted.
    if (!wxValidator::IsSilent()) wxBell();
}

bool AsciiValidator::Validate(wxWindow* /*parent*/) {
    auto* text = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (!text || isPrintableAscii(text->GetValue())) return true;
    wxString kept;
    for (wxUniChar c : text->GetValue())
        if (printable(c)) kept += c;
    // For "café" the field becomes "caf", and Validate returns false.
    text->SetValue(kept);
    return false;
}

} // namespace kelmot
