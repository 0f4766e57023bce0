// The FTP password in a real Secret Service: a private session bus with gnome-keyring,
// started and unlocked by tests/gui/keyring-session.sh, which also plants the password
// (KELMOT_KEYRING_PLANTED) and looks for it afterwards in everything the run left behind.
// Without that script the tests are skipped: they must never reach the user's own keyring.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/stattext.h>

#include "app/KelmotTopFrame.h"
#include "app/LogFilePlace.h"
#include "platform/SecretStore.h"
#include "settings/ConfigStore.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsPanel.h"
#include "settings/SmartTextCtrl.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"
#include "support/SettingsPages.h"
#include "update/SystemUpdateDialog.h"
#include "update/UpdateSequences.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Both variables are needed: without KELMOT_TEST_KEYRING the test main drops the session bus
// address, and without the planted value there is nothing to look for.
bool keyringSession() {
    return std::getenv("KELMOT_TEST_KEYRING") && std::getenv("KELMOT_KEYRING_PLANTED");
}

// Only reached after SetUp has checked keyringSession, so the variable is set when the string is
// built from it.
std::string planted() {
    return std::getenv("KELMOT_KEYRING_PLANTED");
}

// What secret-tool, a client of its own, finds in the keyring: the outcome a user sees.
std::string keyringHolds(const std::string& key) {
    // secret-tool prints a found secret on standard output; its errors are dropped, so a missing
    // entry reads as the empty string the tests expect after an erase.
    const std::string command =
        "secret-tool lookup application Kelmot setting '" + key + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // This marker equals neither "" nor any planted value, so every expectation on it fails with a
    // readable message.
    if (!pipe) return "<secret-tool did not run>";
    std::string found;
    char block[256];
    std::size_t got = 0;
    // Reads until fread returns 0. The 306-byte secret of the first test takes two rounds: 256
    // bytes, then 50.
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
        found.append(block, got);
    ::pclose(pipe);
    return found;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file as raw bytes. A file that cannot be opened yields "", so it never counts as
    // holding the secret.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file under `root` that holds `secret`.
std::vector<std::string> filesHolding(const std::string& root, const std::string& secret) {
    std::vector<std::string> holding;
    std::error_code error;
    // The error_code overloads end the walk at the first error instead of throwing, and
    // directories that cannot be entered are skipped.
    for (auto entry = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        // Only regular files are read.
        if (entry->is_regular_file() &&
            contentOf(entry->path().string()).find(secret) != std::string::npos)
            holding.push_back(entry->path().string());
    }
    return holding;
}

// The settings store of the real program, over a configuration folder of the test's own.
class KeyringTest : public FrameFixture {
protected:
    void SetUp() override {
        // Skipping comes first, so no keyring call is made outside the script's private session.
        if (!keyringSession())
            GTEST_SKIP() << "runs in a keyring of its own: ctest -L keyring "
                            "(tests/gui/keyring-session.sh)";
        ASSERT_TRUE(SecretStore::system().available()) << "the test's keyring does not answer";
        // Each test starts with no password in the keyring.
        ASSERT_TRUE(SecretStore::system().erase(setting::UPDATE_FTP_PASSWORD));
        // An unset variable is kept as "", and TearDown writes back whatever was kept. The new
        // value puts Kelmot.conf inside the test's own directory.
        previousConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        std::filesystem::create_directories(directory.path("config"));
        setenv("XDG_CONFIG_HOME", directory.path("config").c_str(), 1);
    }
    void TearDown() override {
        // A skipped test changed nothing, so there is nothing to undo.
        if (!keyringSession()) return;
        // The frame is closed before the store is uninstalled. The password is erased last, so no
        // test leaves it behind for the next.
        if (frame) closeFrame();
        ConfigStore::uninstall();
        setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
        SecretStore::system().erase(setting::UPDATE_FTP_PASSWORD);
    }

    std::string storeFile() const { return directory.path("config/Kelmot.conf"); }

    // The store is installed before the frame opens, so the frame's settings come from it.
    void openFrameOverInstalledStore() {
        ConfigStore::install();
        LaunchOptions options;
        options.featureLevel = 2;
        openFrame(options);
    }

    SettingsPanel* sitePage() { return showSettingsPage(*frame, KelmotTopFrame::SitePageTitle); }

    void save() { saveSettingsPage(*frame); }

    // The password as the firmware update takes it, through the update window's settings.
    static std::string updateReads() {
        // Created on the heap and removed with Destroy. The pumped events let wx delete it before
        // the value is returned.
        auto* update = new SystemUpdateDialog(nullptr, wxID_ANY, "System Update");
        const std::string password = UpdateSequences::snapshotSettings(*update).readString(
            setting::UPDATE_FTP_PASSWORD, setting::UPDATE_FTP_PASSWORD_DEFAULT);
        update->Destroy();
        pumpEvents();
        return password;
    }

    std::string previousConfig;
};

// Only direct children of the page are searched, and only labels that start with "The FTP
// password".
std::vector<std::string> notesOf(wxWindow* page) {
    std::vector<std::string> notes;
    for (wxWindow* child : page->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            if (text->GetLabel().StartsWith("The FTP password"))
                notes.push_back(text->GetLabel().utf8_string());
    return notes;
}

} // namespace

TEST_F(KeyringTest, TheSystemStoreKeepsReplacesAndForgetsASecret) {
    SecretStore& keyring = SecretStore::system();
    const std::string key = "KELMOT_TEST_SECRET";
    // Seeded so the test can show that a Missing lookup leaves the output untouched.
    std::string value = "<untouched>";
    ASSERT_TRUE(keyring.erase(key));
    EXPECT_EQ(SecretStore::Lookup::Missing, keyring.lookup(key, value));
    EXPECT_EQ("<untouched>", value);

    // A plain value, one with non-ASCII UTF-8 bytes, and a 306-character one ending in characters
    // a settings file treats specially.
    const std::vector<std::string> secrets = {"first value", "zweites Paßwort \xE2\x82\xAC",
                                              std::string(300, 'x') + "=;#\"\\"};
    for (const std::string& secret : secrets) {
        ASSERT_TRUE(keyring.store(key, secret));
        ASSERT_EQ(SecretStore::Lookup::Found, keyring.lookup(key, value));
        EXPECT_EQ(secret, value) << "the last one stored replaces the one before";
        EXPECT_EQ(secret, keyringHolds(key));
    }
    EXPECT_TRUE(keyring.erase(key));
    EXPECT_EQ(SecretStore::Lookup::Missing, keyring.lookup(key, value));
    EXPECT_EQ("", keyringHolds(key));
    // A second erase of an absent entry must still report success.
    EXPECT_TRUE(keyring.erase(key)) << "forgetting what is not there is no failure";
}

TEST_F(KeyringTest, AClearTextPasswordMovesIntoTheKeyringAtStartUp) {
    {
        // The inner scope closes the stream, so the file is complete before install reads it.
        std::ofstream(storeFile()) << "SEARCH_ADDRESS=127.0.0.9\nUPDATE_FTP_PASSWORD=" << planted()
                                   << "\nKERNEL2_PATH=/srv/k.bin\n";
    }
    // Install moves the clear-text password into the keyring and strips its line from the file,
    // leaving the other lines.
    ConfigStore::install();
    EXPECT_EQ(planted(), keyringHolds(setting::UPDATE_FTP_PASSWORD));
    const std::string left = contentOf(storeFile());
    EXPECT_EQ(std::string::npos, left.find(planted())) << left;
    EXPECT_EQ(std::string::npos, left.find(setting::UPDATE_FTP_PASSWORD)) << left;
    EXPECT_NE(std::string::npos, left.find("SEARCH_ADDRESS=127.0.0.9")) << "the rest stays";
    EXPECT_NE(std::string::npos, left.find("KERNEL2_PATH=/srv/k.bin")) << "the rest stays";
    // Getting the planted value rather than the default "vemk" shows the read goes through to the
    // keyring.
    EXPECT_EQ(planted(), ConfigStore::readString(setting::UPDATE_FTP_PASSWORD, "vemk"));
    EXPECT_EQ(planted(), updateReads());

    // The next start finds it in the keyring alone.
    ConfigStore::uninstall();
    // A second start: the file no longer holds the password, so only the keyring can supply it.
    ConfigStore::install();
    EXPECT_EQ(planted(), updateReads());
    EXPECT_EQ(std::string::npos, contentOf(storeFile()).find(planted()));
}

TEST_F(KeyringTest, TheSettingsDialogKeepsThePasswordInTheKeyringAlone) {
    openFrameOverInstalledStore();
    SettingsPanel* site = sitePage();
    ASSERT_NE(nullptr, site);
    EXPECT_EQ(std::vector<std::string>{"The FTP password is kept in the system keyring."},
              notesOf(site));
    // The fourth control of the site page is taken as the password field. The cast check fails the
    // test if it is another kind of control.
    auto* password = dynamic_cast<SmartTextCtrl*>(site->controls().at(3));
    ASSERT_NE(nullptr, password);
    // SetUp erased the keyring entry, so the field shows the default.
    EXPECT_EQ("vemk", password->GetValue()) << "nothing kept yet: the default";

    password->ChangeValue(planted());
    save();
    EXPECT_EQ(planted(), keyringHolds(setting::UPDATE_FTP_PASSWORD));
    EXPECT_EQ(planted(), updateReads());
    EXPECT_FALSE(site->isChanged());
    // Rereads the page from the store, so the field's value comes from the keyring and not from
    // what was typed.
    site->loadAll();
    EXPECT_EQ(planted(), password->GetValue()) << "the masked field shows the keyring's value";

    // Clearing the field forgets the password: the update uses the default again.
    password->ChangeValue("");
    // An empty field erases the keyring entry. The update then falls back to "vemk", and the field
    // shows it again.
    save();
    EXPECT_EQ("", keyringHolds(setting::UPDATE_FTP_PASSWORD));
    EXPECT_EQ("vemk", updateReads());
    EXPECT_EQ("vemk", password->GetValue());
    EXPECT_FALSE(site->isChanged()) << "no question about unsaved changes on closing";

    // Stored again, so the final scans have a secret to look for.
    password->ChangeValue(planted());
    save();
    ASSERT_EQ(planted(), keyringHolds(setting::UPDATE_FTP_PASSWORD));
    // Closing the frame and uninstalling the store finish everything the program writes before the
    // scans.
    closeFrame();
    ConfigStore::uninstall();

    // Nothing the program wrote holds it: the settings file, the log in the working
    // directory, anything else under the test's home (which holds its temporary folder).
    ASSERT_TRUE(std::filesystem::exists(storeFile()));
    // The checks on existing files make sure the scans below cannot pass merely because nothing
    // was written.
    ASSERT_TRUE(std::filesystem::exists(directory.path(LogFilePlace::FileName)));
    // HOME is searched as well as the test's directory, which holds its temporary folder.
    EXPECT_EQ(std::vector<std::string>{}, filesHolding(std::getenv("HOME"), planted()));
    EXPECT_EQ(std::vector<std::string>{}, filesHolding(directory.path(), planted()));
}
