#include "settings/ConfigStore.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace kelmot {

wxConfigBase* ConfigStore::install() {
#ifdef __UNIX__
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxFileName file(wxFileConfig::GetLocalFileName(AppName, wxCONFIG_USE_LOCAL_FILE));
    // A fresh account may have no configuration directory yet; the store would fail to
    // flush into it. When it cannot be made, saying so is left to the store's first flush
    // (or to --self-check): a box here would stop the start-up until clicked.
    if (!file.DirExists()) {
        wxLogNull quiet;
        wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL);
    }
#endif
#ifdef __WXMSW__
    // Windows programs keep their settings in the registry, under
    // HKEY_CURRENT_USER\Software\<vendor>\<application>: the user's own, as the file is here.
    auto* config =
        new wxConfig(AppName, VendorName, wxEmptyString, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
#else
    auto* config = new wxFileConfig(AppName, VendorName, wxEmptyString, wxEmptyString,
                                    wxCONFIG_USE_LOCAL_FILE);
    config->SetUmask(0077); // it will hold the FTP password
#endif
    // Values are read exactly as written: an image path holding "$HOME" names that file,
    // not the one the environment would make of it.
    config->SetExpandEnvVars(false);
    delete wxConfigBase::Set(config);
    return config;
}

void ConfigStore::uninstall() {
    delete wxConfigBase::Set(nullptr);
}

wxString ConfigStore::location() {
#ifdef __WXMSW__
    return wxString("HKEY_CURRENT_USER\\Software\\") + VendorName + "\\" + AppName;
#else
    return wxFileConfig::GetLocalFileName(AppName, wxCONFIG_USE_LOCAL_FILE);
#endif
}

bool ConfigStore::acceptsWrites() {
    wxConfigBase* config = wxConfigBase::Get(false);
    if (!config) return false;
    // The answer is the report; the store's own complaint would be a box that waits for a click.
    wxLogNull quiet;
    const bool written = config->Write("/SelfCheck/Probe", 1L) && config->Flush();
    config->DeleteGroup("/SelfCheck");
    return config->Flush() && written;
}

void ConfigStore::discardUnsaved() {
    if (auto* file = dynamic_cast<wxFileConfig*>(wxConfigBase::Get(false))) file->DisableAutoSave();
}

wxString ConfigStore::readString(const wxString& key, const wxString& fallback) {
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read(key, fallback) : fallback;
}

} // namespace kelmot
