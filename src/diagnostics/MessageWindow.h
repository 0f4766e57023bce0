#pragma once
// The debug listener and the gateway simulator are windows around a message area: they
// open wide enough for a whole message line and grow with the user's resizing.

class wxTextCtrl;
class wxWindow;

namespace kelmot {

/// Longest message line the windows show without scrolling sideways when they open.
constexpr int MessageLineChars = 110;
/// Lines the message area shows when the window opens.
constexpr int MessageAreaLines = 12;

/// Gives `window` (already holding its sizer, the message area growing in it) the size at
/// which `area` shows MessageLineChars characters of MessageAreaLines lines on the running
/// theme, and a smaller minimum so the user may shrink it.
void sizeForMessages(wxWindow* window, wxTextCtrl* area);

} // namespace kelmot
