#pragma once
// The per-user configuration store of the program's own settings.

#include <wx/config.h>
#include <wx/string.h>

#include <string>
#include <vector>

namespace kelmot {

class ConfigStore {
public:
    static constexpr const char* AppName = "Kelmot";
    static constexpr const char* VendorName = "Brackwell Technology Inc.";

    /// Creates the store (on Linux the XDG file $XDG_CONFIG_HOME/Kelmot.conf, its
    /// directory created when missing, the file readable by the user only while it holds
    /// the FTP password, which it holds only while no system keyring answers: a clear-text
    /// password moves into the keyring at once when one does; written through a link to it; what
    /// cannot be read of it is a warning on standard error and in takeWarnings, never a box that
    /// stops the start-up; on Windows the registry key HKEY_CURRENT_USER\Software\Brackwell
    /// Technology Inc.\Kelmot) and installs it as wx's global configuration object. Returns it.
    static wxConfigBase* install();
    /// Detaches the global configuration object and deletes it.
    static void uninstall();
    /// Where the installed store keeps the settings: the file's path, or the registry key.
    static wxString location();
    /// Writes a value into the installed store, flushes it, and removes it again; true when
    /// the store took the write.
    static bool acceptsWrites();
    /// Keeps the installed store from writing what it holds when it is deleted (the registry
    /// is written at once, so there it changes nothing).
    static void discardUnsaved();
    /// The warnings reading the store gave since the last call (for the window's log).
    static std::vector<std::string> takeWarnings();
    /// One line for the Settings dialog: whether the FTP password is kept in the system
    /// keyring or, when none answers (or no store of this kind is installed), in the store.
    static wxString passwordPlace();
    /// Reads a setting afresh, `fallback` when it is missing or no store is installed.
    static wxString readString(const wxString& key, const wxString& fallback);
};

} // namespace kelmot
