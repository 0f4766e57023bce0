// The settings store's file: what is read never stops the start-up, what is written keeps
// links and is user-only while it holds the FTP password.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/SettingsStoreFile.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Returns only the permission bits, or 0 when stat fails, so a missing file never matches an
// expected mode.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

} // namespace

// acceptedLines returns the text with malformed lines dropped and one warning per line, named by
// label and 1-based line number. CRLF becomes LF and a last line gains its newline. Comments,
// blank lines and an escaped blank in a name are kept. A header keeps a ";" note but loses other
// trailing text.
TEST(SettingsStoreFileTest, MalformedLinesAreDroppedWithAWarningNamingTheLine) {
    struct Case {
        const char* text;
        const char* kept;
        std::vector<std::string> warnings;
    } cases[] = {
        {"A=1\nB = 2\n", "A=1\nB = 2\n", {}},
        {"; comment\n\n# other\n  C=3\r\n", "; comment\n\n# other\n  C=3\n", {}},
        {"A=1\nbroken line\nB=2",
         "A=1\nB=2\n",
         {"settings store S, line 2: no \"=\" after a name; the line is skipped"}},
        {"just\n", "", {"settings store S, line 1: no \"=\" after a name; the line is skipped"}},
        {"key with blanks=1\n=empty name\n",
         "",
         {"settings store S, line 1: no \"=\" after a name; the line is skipped",
          "settings store S, line 2: no \"=\" after a name; the line is skipped"}},
        {"esc\\ aped=1\n", "esc\\ aped=1\n", {}},
        {"[Recent\nX=1\n",
         "X=1\n",
         {"settings store S, line 1: a group header without \"]\"; the line is skipped"}},
        {"[Recent] junk\n[Layout] ; note\n",
         "[Recent]\n[Layout] ; note\n",
         {"settings store S, line 1: text after the group header; only the header is kept"}},
        {"[a\\]b]\n", "[a\\]b]\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> warnings;
        EXPECT_EQ(c.kept, SettingsStoreFile::acceptedLines(c.text, "S", warnings));
        EXPECT_EQ(c.warnings, warnings);
    }
}

TEST(SettingsStoreFileTest, AStoreThatCannotBeReadLeavesTheDefaultsAndIsNotReplaced) {
    TempDir scratch;
    // Missing: the defaults, no warning, a store may be made.
    SettingsStoreFile::Reading reading = SettingsStoreFile::read(scratch.path("none.conf"));
    EXPECT_TRUE(reading.text.empty());
    EXPECT_TRUE(reading.warnings.empty());
    EXPECT_TRUE(reading.writable);

    const std::string good = scratch.write("good.conf", "A=1\nbad\n");
    reading = SettingsStoreFile::read(good);
    EXPECT_EQ("A=1\n", reading.text);
    ASSERT_EQ(1u, reading.warnings.size());
    // The warning names the store by the path it was given, with the skipped line's number.
    EXPECT_EQ("settings store " + good + ", line 2: no \"=\" after a name; the line is skipped",
              reading.warnings[0]);
    EXPECT_TRUE(reading.writable);

    const std::string big = scratch.path("big.conf");
    std::filesystem::resize_file(scratch.write("big.conf", "A=1\n"),
                                 SettingsStoreFile::LargestStore + 1);
    const std::string folder = scratch.path("folder.conf");
    std::filesystem::create_directory(folder);
    const std::string fifo = scratch.path("fifo.conf");
    // A FIFO has no writer here, so a read that opened it blocking would hang the test.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    struct Case {
        std::string path;
        std::string warning;
    } cases[] = {
        {big, "settings store " + big +
                  " is larger than 1 MiB (1048577 bytes); it is not read, "
                  "and the defaults are used"},
        {folder, "settings store " + folder + " cannot be read ("},
        {fifo, "settings store " + fifo + " cannot be read ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        reading = SettingsStoreFile::read(c.path); // a FIFO is never waited on
        EXPECT_TRUE(reading.text.empty());
        ASSERT_EQ(1u, reading.warnings.size());
        // Only the prefix is compared, because the reason after "(" comes from the system.
        EXPECT_EQ(0u, reading.warnings[0].find(c.warning)) << reading.warnings[0];
        // An unreadable store is marked not writable, so saving the defaults cannot replace it.
        EXPECT_FALSE(reading.writable);
    }
    // A store exactly at the limit is read.
    std::filesystem::resize_file(big, SettingsStoreFile::LargestStore);
    reading = SettingsStoreFile::read(big);
    EXPECT_TRUE(reading.writable);
}

TEST(SettingsStoreFileTest, TheStoreIsWrittenThroughItsLinkAndIsUserOnlyWithThePassword) {
    TempDir scratch;
    std::filesystem::create_directory(scratch.path("dotfiles"));
    const std::string real = scratch.write("dotfiles/Kelmot.conf", "SEARCH_ADDRESS=10.0.0.255\n");
    ASSERT_EQ(0, ::chmod(real.c_str(), 0644));
    const std::string store = scratch.path("Kelmot.conf");
    // A relative link, resolved from the link's own directory; the write must go through it to the
    // real file.
    ASSERT_EQ(0, ::symlink("dotfiles/Kelmot.conf", store.c_str()));

    std::string error;
    ASSERT_TRUE(SettingsStoreFile::write(store, "SEARCH_ADDRESS=10.0.0.1\n", error)) << error;
    // The link survives the write, so the store is not replaced by a plain file.
    EXPECT_TRUE(std::filesystem::is_symlink(store));
    EXPECT_EQ("SEARCH_ADDRESS=10.0.0.1\n", TempDir::read(real));
    EXPECT_EQ(0644u, modeOf(real)) << "no secret in it: the user's mode stays";

    // A password line with blanks around "=" still counts as holding the secret, so the real file
    // is narrowed to 0600.
    ASSERT_TRUE(SettingsStoreFile::write(
        store, "SEARCH_ADDRESS=10.0.0.1\nUPDATE_FTP_PASSWORD = s\n", error))
        << error;
    EXPECT_TRUE(std::filesystem::is_symlink(store));
    EXPECT_EQ(0600u, modeOf(real)) << "it holds the FTP password";

    // A new store starts user-only: it is where the password will be kept.
    const std::string fresh = scratch.path("fresh.conf");
    // A store made from nothing starts at 0600 even though its text holds no password.
    ASSERT_TRUE(SettingsStoreFile::write(fresh, "A=1\n", error)) << error;
    EXPECT_EQ(0600u, modeOf(fresh));

    // holdsSecret matches the name at the start of a line after leading blanks, inside a group and
    // with an empty value, but not a longer name or the name inside a value.
    EXPECT_TRUE(SettingsStoreFile::holdsSecret("[x]\n  UPDATE_FTP_PASSWORD=\n"));
    EXPECT_FALSE(SettingsStoreFile::holdsSecret("UPDATE_FTP_PASSWORD_HINT=1\n"));
    EXPECT_FALSE(SettingsStoreFile::holdsSecret("X=UPDATE_FTP_PASSWORD=1\n"));
}
