#include "ui/FileSystemPath.h"

#include <wx/strconv.h>

namespace kelmot {

std::string fileSystemPath(const wxString& path) {
#ifdef __WXMSW__
    const wxScopedCharBuffer bytes = path.mb_str(wxConvLocal);
#else
    const wxScopedCharBuffer bytes = path.fn_str();
#endif
    return bytes.data() ? std::string(bytes.data(), bytes.length()) : std::string();
}

} // namespace kelmot
