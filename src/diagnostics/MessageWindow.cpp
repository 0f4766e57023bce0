#include "diagnostics/MessageWindow.h"

#include <algorithm>

#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/window.h>

namespace kelmot {

void sizeForMessages(wxWindow* window, wxTextCtrl* area) {
    // The average character: messages are mostly lower-case letters and digits.
    const wxSize wanted = area->GetSizeFromTextSize(
        wxSize(area->GetCharWidth() * MessageLineChars, area->GetCharHeight() * MessageAreaLines));
    area->SetMinSize(wanted);
    window->Fit();
    // Fitted once at the size wanted; from then on the user decides, down to a quarter.
    area->SetMinSize(wxSize(wanted.GetWidth() / 4, wanted.GetHeight() / 4));
    window->SetMinSize(window->GetSizer()->GetMinSize());
    window->SetSize(window->GetSize());
}

} // namespace kelmot
