#pragma once
// A path the user chose in a window, as the bytes the core's file functions take, and back:
// on Linux the file-name encoding (UTF-8 in a UTF-8 locale), on Windows UTF-8, which the
// platform layer turns into the wide calls' UTF-16.

#include <string>

#include <wx/string.h>

namespace kelmot {

/// `path` as the core takes it.
std::string fileSystemPath(const wxString& path);

/// A path (or a line that holds one) from the core, for a window to show or for wx's own
/// file classes to open.
wxString fromFileSystemPath(const std::string& path);

} // namespace kelmot
