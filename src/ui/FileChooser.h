#pragma once
// The window asks for session files through this seam: GTK's file dialog only yields a
// path when it was really shown, so tests put a scripted chooser in its place.

#include <functional>
#include <optional>

#include <wx/string.h>

class wxWindow;

namespace kelmot {

/// What a command asks the user for; `style` holds the wxFileDialog flags.
struct FileRequest {
    wxString message;
    wxString directory;
    wxString fileName;
    wxString wildcard;
    long style = 0;
};

/// Returns the chosen path, or nothing when the user cancelled.
using FileChooser = std::function<std::optional<wxString>(wxWindow* parent, const FileRequest&)>;

/// The chooser of the running program: a modal wxFileDialog.
FileChooser systemFileChooser();

} // namespace kelmot
