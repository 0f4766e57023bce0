#include "settings/ConfigStore.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

namespace kelmot {

wxConfigBase* ConfigStore::install() {
#ifdef __UNIX__
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    const wxFileName file(wxFileConfig::GetLocalFileName(AppName, wxCONFIG_USE_LOCAL_FILE));
    // A fresh account may have no configuration directory yet; the store would fail to
    // flush into it.
    if (!file.DirExists()) wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL);
#endif
    auto* config = new wxFileConfig(AppName, VendorName, wxEmptyString, wxEmptyString,
                                    wxCONFIG_USE_LOCAL_FILE);
#ifdef __UNIX__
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

wxString ConfigStore::readString(const wxString& key, const wxString& fallback) {
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read(key, fallback) : fallback;
}

} // namespace kelmot
