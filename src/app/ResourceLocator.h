#pragma once
// The icon and the help book are named relative to the working directory; an installed
// kelmot started from elsewhere finds them in its data directory.

#include <wx/string.h>

namespace kelmot {

class ResourceLocator {
public:
    /// The first existing of: `relative` in the working directory, in the executable's own
    /// folder (a Windows installation), in the data directory beside the executable
    /// (../share/kelmot), in the installed data directory. When none exists, `relative`
    /// itself.
    static wxString locate(const wxString& relative);
};

} // namespace kelmot
