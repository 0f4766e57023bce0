#pragma once
// A path the user chose in a window, as the bytes the core's file functions (and the C
// library's) take: on Linux the file-name encoding, on Windows the ANSI code page that the
// narrow Win32 calls read.

#include <string>

#include <wx/string.h>

namespace kelmot {

std::string fileSystemPath(const wxString& path);

} // namespace kelmot
