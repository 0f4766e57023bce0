#pragma once
// Widths of one-line text fields taken from the text they must show whole, measured with
// the running theme's font rather than fixed pixels.

#include <wx/string.h>

class wxTextCtrl;
class wxWindow;

namespace kelmot {

namespace TextFit {

/// Makes `field` at least as wide as `longest` needs on the running theme.
void fit(wxTextCtrl* field, const wxString& longest);

/// Text of `length` ordinary characters (letters and digits), standing for the longest
/// free text a field takes.
wxString ordinaryText(int length);

/// Gives `window` (already holding its sizer, `area` growing in it) the size at which the
/// multi-line `area` shows `columns` average characters of `lines` lines on the running
/// theme, and lets the user shrink it to a quarter of that from then on.
void openShowing(wxWindow* window, wxTextCtrl* area, int columns, int lines);

} // namespace TextFit
} // namespace kelmot
