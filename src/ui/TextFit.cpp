#include "ui/TextFit.h"

#include <algorithm>

#include <wx/textctrl.h>

namespace kelmot {
namespace TextFit {

void fit(wxTextCtrl* field, const wxString& longest) {
    // GTK tells the theme's padding around the text only once a field is on screen, and
    // fields are laid out before that: one character of room covers the padding.
    const int text = field->GetTextExtent(longest).GetWidth() + field->GetCharWidth();
    const int width = field->GetSizeFromTextSize(text).GetWidth();
    if (field->GetMinSize().GetWidth() >= width) return;
    field->SetMinSize(wxSize(width, field->GetMinSize().GetHeight()));
    field->InvalidateBestSize();
}

wxString ordinaryText(int length) {
    static const wxString letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    wxString text;
    for (int n = 0; n < length; ++n)
        text += letters[static_cast<std::size_t>(n) % letters.length()];
    return text;
}

} // namespace TextFit
} // namespace kelmot
