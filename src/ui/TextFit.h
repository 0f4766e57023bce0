#pragma once
// Widths of one-line text fields taken from the text they must show whole, measured with
// the running theme's font rather than fixed pixels.

#include <wx/string.h>

class wxTextCtrl;

namespace kelmot {

namespace TextFit {

/// Makes `field` at least as wide as `longest` needs on the running theme.
void fit(wxTextCtrl* field, const wxString& longest);

/// Text of `length` ordinary characters (letters and digits), standing for the longest
/// free text a field takes.
wxString ordinaryText(int length);

} // namespace TextFit
} // namespace kelmot
