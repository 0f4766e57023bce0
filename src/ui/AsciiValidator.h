#pragma once

#include <wx/event.h>
#include <wx/string.h>
#include <wx/validate.h>

namespace kelmot {

/// Validator of a text field that feeds the model: only printable US-ASCII goes in, since
/// files and messages carry nothing else.
class AsciiValidator : public wxValidator {
public:
    AsciiValidator();
    AsciiValidator(const AsciiValidator& other);
    AsciiValidator& operator=(const AsciiValidator&) = delete;

    wxObject* Clone() const override { return new AsciiValidator(*this); }
    /// False when the text holds anything but printable US-ASCII (pasted text); those
    /// characters are then removed so the field shows what would be kept.
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }

    /// Whether a character event with this Unicode key (WXK_NONE for keys that are not
    /// characters) may go in.
    static bool acceptsKey(int unicodeKey);
    static bool isPrintableAscii(const wxString& text);

private:
    void handleChar(wxKeyEvent& event);
};

} // namespace kelmot
