#include "ui/TextFit.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/window.h>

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

void openShowing(wxWindow* window, wxTextCtrl* area, int columns, int lines) {
    // The average character: logs and messages are mostly lower-case letters and digits.
    const wxSize wanted = area->GetSizeFromTextSize(
        wxSize(area->GetCharWidth() * columns, area->GetCharHeight() * lines));
    area->SetMinSize(wanted);
    window->Fit();
    // Fitted once at the size wanted; from then on the user decides, down to a quarter.
    area->SetMinSize(wxSize(wanted.GetWidth() / 4, wanted.GetHeight() / 4));
    window->SetMinSize(window->GetSizer()->GetMinSize());
    window->SetSize(window->GetSize());
}

} // namespace TextFit
} // namespace kelmot
