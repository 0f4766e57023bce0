#include "settings/ConfigStore.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stdpaths.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/SecretStore.h"
#include "platform/Trace.h"
#include "settings/SecretSetting.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsStoreFile.h"

namespace kelmot {
namespace {

std::vector<std::string> storeWarnings;

// What the Settings dialog asks of the installed store about the FTP password.
class SecretRouting {
public:
    virtual ~SecretRouting() = default;
    virtual SecretSetting::Place secretPlace() = 0;
    virtual SecretSetting::Move moveSecretToKeyring() = 0;
};

// A configuration store whose FTP password lives in the system keyring whenever one
// answers: every read, write and removal of that one key goes through SecretSetting, so
// the Settings dialog and the update's settings see the keyring without knowing of it,
// and the store's own entry holds the password only while no keyring answers.
template <class Base>
class KeyringRoutedConfig : public Base, public SecretRouting, private SecretSetting::PlainStore {
public:
    template <class... Arguments>
    explicit KeyringRoutedConfig(Arguments&&... arguments)
        : Base(std::forward<Arguments>(arguments)...),
          password(setting::UPDATE_FTP_PASSWORD, SecretStore::system(), *this) {}

    bool HasEntry(const wxString& key) const override {
        if (!isPassword(key)) return Base::HasEntry(key);
        std::string value;
        return password.read(value);
    }

    bool DeleteEntry(const wxString& key, bool groupIfEmptyAlso = true) override {
        if (!isPassword(key)) return Base::DeleteEntry(key, groupIfEmptyAlso);
        return password.erase();
    }

    SecretSetting::Place secretPlace() override { return password.place(); }
    SecretSetting::Move moveSecretToKeyring() override { return password.moveToKeyring(); }

protected:
    bool DoReadString(const wxString& key, wxString* value) const override {
        if (!isPassword(key)) return Base::DoReadString(key, value);
        std::string found;
        if (!password.read(found)) return false;
        *value = wxString::FromUTF8(found);
        return true;
    }

    bool DoWriteString(const wxString& key, const wxString& value) override {
        if (!isPassword(key)) return Base::DoWriteString(key, value);
        return password.write(value.utf8_string());
    }

private:
    bool isPassword(const wxString& key) const {
        const wxString entry = entryOf(setting::UPDATE_FTP_PASSWORD);
        if (key.StartsWith("/")) return key == entry;
        wxString path = Base::GetPath();
        if (!path.EndsWith("/")) path += "/";
        return path + key == entry;
    }

    // The store's own entry, at the top level.
    static wxString entryOf(const std::string& key) { return "/" + wxString::FromUTF8(key); }

    bool readPlain(const std::string& key, std::string& value) override {
        wxString found;
        if (!Base::DoReadString(entryOf(key), &found)) return false;
        value = found.utf8_string();
        return true;
    }
    bool writePlain(const std::string& key, const std::string& value) override {
        return Base::DoWriteString(entryOf(key), wxString::FromUTF8(value));
    }
    bool erasePlain(const std::string& key) override {
        // The store's entry is gone afterwards whether or not it was there.
        Base::DeleteEntry(entryOf(key), false);
        return !Base::HasEntry(entryOf(key));
    }

    mutable SecretSetting password;
};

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
class StoreFileConfig : public KeyringRoutedConfig<wxFileConfig> {
public:
    StoreFileConfig(wxInputStream& lines, const std::string& path, bool writable)
        : KeyringRoutedConfig<wxFileConfig>(lines), path(path), writable(writable),
          written(serialised()) {}

    ~StoreFileConfig() override {
        // wxFileConfig's own destructor would only reach its own Flush, which has no file.
        if (autoSave) Flush();
    }

    bool Flush(bool = false) override {
        // A keyring that came up after the start takes the password before the file is
        // written again; the file never gets it back while one answers.
        moveSecretToKeyring();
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
#else
using RegistryConfig = KeyringRoutedConfig<wxConfig>;
#endif

SecretRouting* installedRouting() {
    return dynamic_cast<SecretRouting*>(wxConfigBase::Get(false));
}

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
    auto* config = new RegistryConfig(AppName, VendorName, wxEmptyString, wxEmptyString,
                                      wxCONFIG_USE_LOCAL_FILE);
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
    // A password the store still holds in clear moves into the keyring now, not at the
    // first save: the settings are rarely saved, and until then the file would keep it.
    if (config->moveSecretToKeyring() == SecretSetting::Move::Moved) config->Flush();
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

wxString ConfigStore::passwordPlace() {
#ifdef __WXMSW__
    const char* inKeyring = "The FTP password is kept in the Windows Credential Manager.";
    const char* inStore =
        "The FTP password is kept in the registry: the Windows Credential Manager did not answer.";
#else
    const char* inKeyring = "The FTP password is kept in the system keyring.";
    const char* inStore =
        "The FTP password is kept in the settings file: no system keyring answered.";
#endif
    SecretRouting* routing = installedRouting();
    return routing && routing->secretPlace() == SecretSetting::Place::Keyring ? inKeyring : inStore;
}

wxString ConfigStore::readString(const wxString& key, const wxString& fallback) {
    wxConfigBase* config = wxConfigBase::Get(false);
    return config ? config->Read(key, fallback) : fallback;
}

} // namespace kelmot
