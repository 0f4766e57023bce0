/*
 * Converts between wxString paths and the byte strings the core takes, with the encoding chosen
 * per platform at compile time.
 */
#include "ui/FileSystemPath.h"

#include <wx/strconv.h>

namespace kelmot {

std::string fileSystemPath(const wxString& path) {
#ifdef __WXMSW__
    return path.utf8_string();
#else
    const wxScopedCharBuffer bytes = path.fn_str();
    // When the conversion yields no buffer, the result is an empty path.
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
#endif
}

wxString fromFileSystemPath(const std::string& path) {
#ifdef __WXMSW__
    return wxString::FromUTF8(path);
#else
    return wxString(path.data(), *wxConvFileName, path.size());
#endif
}

} // namespace kelmot
