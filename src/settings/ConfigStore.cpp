#include "settings/ConfigStore.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Trace.h"
#include "settings/SettingsStoreFile.h"

namespace kelmot {
namespace {

std::vector<std::string> storeWarnings;

#ifndef __WXMSW__
// Said at once on standard error, and kept for the window's log once it exists: a logged
// warning now would go to wx's default target, a box that stops the start-up until clicked.
void warn(const std::string& text) {
    traceLine(TraceChannel::Err, "Warning: " + text);
    storeWarnings.push_back(text);
}

// wx's file store, fed only the lines its parser takes and writing through the one file
// writer: a link to the store stays a link, a reader never finds half a store, and the
// file is user-only whenever it holds the FTP password.
class StoreFileConfig : public wxFileConfig {
public:
    StoreFileConfig(wxInputStream& lines, const std::string& path, bool writable)
        : wxFileConfig(lines), path(path), writable(writable), written(serialised()) {}

    ~StoreFileConfig() override {
        // wxFileConfig's own destructor would only reach its own Flush, which has no file.
        if (autoSave) Flush();
    }

    bool Flush(bool = false) override {
        const std::string text = serialised();
        if (text == written) return true;
        if (!writable) return false; // the store this run could not read stays as it was
        std::string error;
        if (!SettingsStoreFile::write(path, text, error)) {
            traceLine(TraceChannel::Err,
                      "Warning: settings store " + path + " cannot be written: " + error);
            return false;
        }
        written = text;
        return true;
    }

    void keepUnsaved() { autoSave = false; }

private:
    std::string serialised() {
        wxMemoryOutputStream out;
        Save(out);
        std::string text(out.GetLength(), '\0');
        if (!text.empty()) out.CopyTo(text.data(), text.size());
        return text;
    }

    std::string path;
    bool writable;
    std::string written; ///< what the file holds as far as this run knows
    bool autoSave = true;
};
#endif

} // namespace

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
    const std::string path(location().utf8_str());
    SettingsStoreFile::Reading reading = SettingsStoreFile::read(path);
    for (const std::string& warning : reading.warnings)
        warn(warning);
    wxMemoryInputStream lines(reading.text.data(), reading.text.size());
    StoreFileConfig* config = nullptr;
    {
        // Whatever the parser still finds to say is a warning on standard error, never a box.
        wxLogStderr aside;
        wxLog* previous = wxLog::SetActiveTarget(&aside);
        config = new StoreFileConfig(lines, path, reading.writable);
        wxLog::SetActiveTarget(previous);
    }
    config->SetAppName(AppName);
    config->SetVendorName(VendorName);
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
#ifndef __WXMSW__
    if (auto* file = dynamic_cast<StoreFileConfig*>(wxConfigBase::Get(false))) file->keepUnsaved();
#endif
}

std::vector<std::string> ConfigStore::takeWarnings() {
    std::vector<std::string> taken;
    taken.swap(storeWarnings);
    return taken;
}

wxString ConfigStore::readString(const wxString& key, const wxString& fallback) {
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read(key, fallback) : fallback;
}

} // namespace kelmot
