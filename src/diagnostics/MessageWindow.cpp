/*
 * Passes the shared line width and line count on to TextFit::openShowing.
 */
#include "diagnostics/MessageWindow.h"

#include "ui/TextFit.h"

namespace kelmot {

void sizeForMessages(wxWindow* window, wxTextCtrl* area) {
    TextFit::openShowing(window, area, MessageLineChars, MessageAreaLines);
}

} // namespace kelmot
