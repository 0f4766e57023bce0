// The program's configuration store: where it lives, who may read it, and that nothing in
// it stops the start-up.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/config.h>

#include "settings/ConfigStore.h"
#include "support/GuiTest.h"

using namespace kelmot;
using namespace kelmot::test;

TEST(ConfigStoreTest, CreatesAUserOnlyFileInTheXdgDirectory) {
    ScratchDirectory directory;
    // The variable is saved so that it can be set back at the end. An unset variable is saved as
    // an empty string.
    const std::string previous =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string home = directory.path("fresh/config"); // missing on a new account
    // The last argument 1 makes setenv overwrite any existing value.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    EXPECT_EQ("255.255.255.255", ConfigStore::readString("SEARCH_ADDRESS", "255.255.255.255"))
        << "no store installed: the default";
    wxConfigBase* config = ConfigStore::install();
    // install registers the store as wxConfigBase's global object. Get(false) returns it without
    // creating a new one.
    ASSERT_EQ(config, wxConfigBase::Get(false));
    EXPECT_EQ("Kelmot", config->GetAppName());
    EXPECT_EQ("Brackwell Technology Inc.", config->GetVendorName());
    config->Write("UPDATE_FTP_PASSWORD", "secret");
    config->Write("SEARCH_ADDRESS", "127.0.0.1");
    // The value holds $HOME, ${USER} and %PATH% forms, so the read-back would differ if any
    // variable were expanded.
    const wxString literal = "/srv/$HOME/images/${USER}%PATH%.bin";
    config->Write("KERNEL2_PATH", literal);
    // Flush must reach the disk, because the later read comes from a fresh install that parses the
    // file.
    ASSERT_TRUE(config->Flush());
    EXPECT_EQ("127.0.0.1", ConfigStore::readString("SEARCH_ADDRESS", "255.255.255.255"));
    ConfigStore::uninstall();
    // After uninstall no global store is left behind.
    EXPECT_EQ(nullptr, wxConfigBase::Get(false));
    ConfigStore::install();
    EXPECT_EQ(literal, ConfigStore::readString("KERNEL2_PATH", ""))
        << "read back from the file exactly as written, no variable expanded";
    ConfigStore::uninstall();

    // The checks run after uninstall, against the file the store left on disk. Masking with 0777
    // drops the file-type bits from st_mode.
    struct stat info {};
    ASSERT_EQ(0, ::stat((home + "/Kelmot.conf").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u) << "it holds the FTP password";
    ASSERT_EQ(0, ::stat(home.c_str(), &info));
    // The folder that install created is user-only too, not just the file inside it.
    EXPECT_EQ(0700u, info.st_mode & 0777u);

    // The saved value is restored so that later tests see the original environment.
    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}

namespace {

// XDG_CONFIG_HOME pointed at a folder of the test's own while it lives.
class ConfigHome {
public:
    // Creates the folder before pointing the variable at it. Tests built on this class therefore
    // start with an existing but empty config folder.
    explicit ConfigHome(const std::string& home)
        : previous(std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "") {
        std::filesystem::create_directories(home);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    // The store is uninstalled before the variable is restored, so no global store outlives the
    // test still pointing at its folder.
    ~ConfigHome() {
        ConfigStore::uninstall();
        setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    }

private:
    // The value to put back on destruction; empty if the variable was unset.
    std::string previous;
};

// Returns only the permission bits. When stat fails it returns 0, so a missing file never matches
// an expected mode.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the first iterator from being parsed as a function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(ConfigStoreTest, ABadLineIsAWarningAndTheRestOfTheStoreIsRead) {
    ScratchDirectory directory;
    const ConfigHome home(directory.path("config"));
    const std::string store = directory.path("config/Kelmot.conf");
    std::ofstream(store) << "SEARCH_ADDRESS=127.0.0.9\nthis line has no equals sign\n"
                            "[Recent\nKERNEL2_PATH=/srv/k.bin\n";
    // Warnings left by earlier tests are drained first, so the comparison below sees only this
    // file's.
    ConfigStore::takeWarnings();
    ConfigStore::install(); // a modal box here would fail the test through the dialog hook
    EXPECT_EQ("127.0.0.9", ConfigStore::readString("SEARCH_ADDRESS", ""));
    EXPECT_EQ("/srv/k.bin", ConfigStore::readString("KERNEL2_PATH", ""));
    EXPECT_EQ(
        (std::vector<std::string>{
            "settings store " + store + ", line 2: no \"=\" after a name; the line is skipped",
            "settings store " + store +
                ", line 3: a group header without \"]\"; the line is skipped"}),
        ConfigStore::takeWarnings());
    // Skipping bad lines does not put the store into read-only mode, unlike the oversize case
    // below.
    EXPECT_TRUE(ConfigStore::acceptsWrites());
}

TEST(ConfigStoreTest, ALinkedStoreStaysALinkAndTurnsUserOnlyWithThePassword) {
    ScratchDirectory directory;
    const ConfigHome home(directory.path("config"));
    std::filesystem::create_directories(directory.path("dotfiles"));
    const std::string real = directory.path("dotfiles/Kelmot.conf");
    std::ofstream(real) << "SEARCH_ADDRESS=127.0.0.9\n";
    // Starting from 0644 shows whether the store keeps the user's mode or forces its own.
    ASSERT_EQ(0, ::chmod(real.c_str(), 0644));
    const std::string store = directory.path("config/Kelmot.conf");
    // The store path is a link into another folder, as a dotfiles setup would make.
    std::filesystem::create_symlink(real, store);

    wxConfigBase* config = ConfigStore::install();
    config->Write("SEARCH_ADDRESS", "127.0.0.10");
    ASSERT_TRUE(config->Flush());
    // Flushing writes through the link into its target instead of replacing the link with a plain
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(store));
    EXPECT_NE(std::string::npos, contentOf(real).find("SEARCH_ADDRESS=127.0.0.10"));
    EXPECT_EQ(0644u, modeOf(real)) << "no secret yet: the user's mode stays";

    config->Write("UPDATE_FTP_PASSWORD", "secret");
    ASSERT_TRUE(config->Flush());
    EXPECT_TRUE(std::filesystem::is_symlink(store));
    EXPECT_NE(std::string::npos, contentOf(real).find("UPDATE_FTP_PASSWORD=secret"));
    EXPECT_EQ(0600u, modeOf(real)) << "it holds the FTP password";
    ConfigStore::uninstall();
    // Uninstalling also leaves the link in place.
    EXPECT_TRUE(std::filesystem::is_symlink(store));
}

TEST(ConfigStoreTest, AnOversizeStoreIsRefusedBeforeParsingAndNeverReplaced) {
    ScratchDirectory directory;
    const ConfigHome home(directory.path("config"));
    const std::string store = directory.path("config/Kelmot.conf");
    {
        std::ofstream out(store);
        out << "SEARCH_ADDRESS=127.0.0.9\n";
        const std::string filler = "FILLER=" + std::string(1000, 'x') + "\n";
        // 1100 lines of 1008 bytes plus the first 25-byte line make 1,108,825 bytes, above the
        // 1,048,576 of 1 MiB.
        for (int n = 0; n < 1100; ++n)
            out << filler;
    }
    // The size is recorded now, so the last check can prove the file was left untouched.
    const auto size = std::filesystem::file_size(store);
    ConfigStore::takeWarnings();
    wxConfigBase* config = ConfigStore::install();
    // Even the valid first line is not read, because the size check rejects the file before any
    // parsing.
    EXPECT_EQ("255.255.255.255", ConfigStore::readString("SEARCH_ADDRESS", "255.255.255.255"))
        << "the defaults";
    const std::vector<std::string> warnings = ConfigStore::takeWarnings();
    ASSERT_EQ(1u, warnings.size());
    // find returning 0 means the warning begins with this text; the rest of the warning is not
    // checked.
    EXPECT_EQ(0u, warnings[0].find("settings store " + store + " is larger than 1 MiB"))
        << warnings[0];
    config->Write("SEARCH_ADDRESS", "127.0.0.10");
    EXPECT_FALSE(config->Flush()) << "what this run could not read is not replaced";
    ConfigStore::uninstall();
    // Neither the failed flush nor uninstall changed the file.
    EXPECT_EQ(size, std::filesystem::file_size(store));
}
