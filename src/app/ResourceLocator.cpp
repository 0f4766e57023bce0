#include "app/ResourceLocator.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace kelmot {

wxString ResourceLocator::locate(const wxString& relative) {
    if (wxFileName::FileExists(relative)) return relative;
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    wxFileName above(program);
    above.RemoveLastDir();
    const wxString candidates[] = {
        // Installed on Windows: one folder.
        program.GetPath() + "/" + relative,
        // Installed on Linux, or the build tree: bin/ beside share/kelmot/.
        above.GetPath() + "/share/kelmot/" + relative,
        wxString(KELMOT_DATA_DIR) + "/" + relative,
    };
    for (const wxString& candidate : candidates) {
        if (wxFileName::FileExists(candidate)) return candidate;
    }
    return relative;
}

} // namespace kelmot
