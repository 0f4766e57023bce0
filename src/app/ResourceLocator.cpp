#include "app/ResourceLocator.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace kelmot {

wxString ResourceLocator::locate(const wxString& relative) {
    if (wxFileName::FileExists(relative)) return relative;
    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.RemoveLastDir();
    const wxString candidates[] = {
        beside.GetPath() + "/share/kelmot/" + relative,
        wxString(KELMOT_DATA_DIR) + "/" + relative,
    };
    for (const wxString& candidate : candidates) {
        if (wxFileName::FileExists(candidate)) return candidate;
    }
    return relative;
}

} // namespace kelmot
