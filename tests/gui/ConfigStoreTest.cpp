// The program's configuration store: where it lives and who may read it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <wx/config.h>

#include "settings/ConfigStore.h"
#include "support/GuiTest.h"

using namespace kelmot;
using namespace kelmot::test;

TEST(ConfigStoreTest, CreatesAUserOnlyFileInTheXdgDirectory) {
    ScratchDirectory directory;
    const std::string previous =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string home = directory.path("fresh/config"); // missing on a new account
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    EXPECT_EQ("255.255.255.255", ConfigStore::readString("SEARCH_ADDRESS", "255.255.255.255"))
        << "no store installed: the default";
    wxConfigBase* config = ConfigStore::install();
    ASSERT_EQ(config, wxConfigBase::Get(false));
    EXPECT_EQ("Kelmot", config->GetAppName());
    EXPECT_EQ("Brackwell Technology Inc.", config->GetVendorName());
    config->Write("UPDATE_FTP_PASSWORD", "secret");
    config->Write("SEARCH_ADDRESS", "127.0.0.1");
    const wxString literal = "/srv/$HOME/images/${USER}%PATH%.bin";
    config->Write("KERNEL2_PATH", literal);
    ASSERT_TRUE(config->Flush());
    EXPECT_EQ("127.0.0.1", ConfigStore::readString("SEARCH_ADDRESS", "255.255.255.255"));
    ConfigStore::uninstall();
    EXPECT_EQ(nullptr, wxConfigBase::Get(false));
    ConfigStore::install();
    EXPECT_EQ(literal, ConfigStore::readString("KERNEL2_PATH", ""))
        << "read back from the file exactly as written, no variable expanded";
    ConfigStore::uninstall();

    struct stat info {};
    ASSERT_EQ(0, ::stat((home + "/Kelmot.conf").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u) << "it holds the FTP password";
    ASSERT_EQ(0, ::stat(home.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777u);

    setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
}
