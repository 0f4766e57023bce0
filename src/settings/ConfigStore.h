#pragma once
// The per-user configuration store of the program's own settings.

#include <wx/config.h>
#include <wx/string.h>

namespace kelmot {

class ConfigStore {
public:
    static constexpr const char* AppName = "Kelmot";
    static constexpr const char* VendorName = "Brackwell Technology Inc.";

    /// Creates the store (on Linux the XDG file $XDG_CONFIG_HOME/Kelmot.conf, its
    /// directory created when missing, the file readable by the user only) and installs it
    /// as wx's global configuration object. Returns it.
    static wxConfigBase* install();
    /// Detaches the global configuration object and deletes it.
    static void uninstall();
    /// Reads a setting afresh, `fallback` when it is missing or no store is installed.
    static wxString readString(const wxString& key, const wxString& fallback);
};

} // namespace kelmot
