// Every file the core opens, writes, lists, renames or deletes, in a folder whose name has
// Latin, Cyrillic and CJK letters, as an engineer's home folder may: what lands on disk is
// checked by the test's own means (std::filesystem with u8path, which takes the wide calls
// on Windows), never through the functions under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <stdlib.h>
#endif

#include "fleet/CsvFile.h"
#include "fleet/HistoryFolder.h"
#include "gateway/PackageImage.h"
#include "model/SessionFile.h"
#include "platform/FileReadBuffer.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "platform/TemporaryFiles.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"
#include "update/UpdateSequences.h"

using namespace kelmot;
using namespace kelmot::test;
namespace fs = std::filesystem;

namespace {

// "Zoë Олег 測試" in UTF-8, spelt out so the source's own encoding does not matter.
const std::string foreignName =
    "Zo\xC3\xAB \xD0\x9E\xD0\xBB\xD0\xB5\xD0\xB3 \xE6\xB8\xAC\xE8\xA9\xA6";
// "Ωmega.txt": a file whose own name is not ASCII either.
const std::string foreignFile = "\xCE\xA9mega.txt";

// A scratch folder named foreignName, and the test's own view of the files in it.
class ForeignFolder {
public:
    ForeignFolder() : folder(pathInFolder(scratch.path(), foreignName)) {
        fs::create_directory(fs::u8path(folder));
    }
    const std::string& path() const { return folder; }
    std::string path(const std::string& name) const { return pathInFolder(folder, name); }

    bool exists(const std::string& name) const { return fs::exists(fs::u8path(path(name))); }
    std::string read(const std::string& name) const {
        std::ifstream in(fs::u8path(path(name)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(fs::u8path(path(name)), std::ios::binary) << bytes;
    }
    /// The names on disk, in UTF-8, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(fs::u8path(folder)))
            found.push_back(entry.path().filename().u8string());
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    TempDir scratch;
    std::string folder;
};

} // namespace

TEST(ForeignNamePathTest, FileNamesAndJoinsFollowTheSystemsSeparators) {
    struct Case {
        std::string path;
        std::string posixName;
        std::string windowsName;
    };
    const Case cases[] = {
        {"/srv/images/" + foreignFile, foreignFile, foreignFile},
        {"C:\\Users\\" + foreignName + "\\k.bin", "C:\\Users\\" + foreignName + "\\k.bin", "k.bin"},
        {"C:k.bin", "C:k.bin", "k.bin"},
        {"images/", "", ""},
        {foreignFile, foreignFile, foreignFile},
        {"", "", ""},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        EXPECT_EQ(c.windowsName, fileNameOf(c.path)) << c.path;
#else
        EXPECT_EQ(c.posixName, fileNameOf(c.path)) << c.path;
#endif
    }
    EXPECT_EQ(foreignFile, pathInFolder("", foreignFile));
#ifdef _WIN32
    EXPECT_EQ("C:\\" + foreignName + "\\k.bin", pathInFolder("C:\\" + foreignName, "k.bin"));
    EXPECT_EQ("C:\\k.bin", pathInFolder("C:\\", "k.bin"));
#else
    EXPECT_EQ("/srv/" + foreignName + "/k.bin", pathInFolder("/srv/" + foreignName, "k.bin"));
    EXPECT_EQ("/k.bin", pathInFolder("/", "k.bin"));
#endif
}

TEST(ForeignNamePathTest, TheFolderIsMadeUnderItsOwnName) {
    ForeignFolder dir;
    // The scratch folder's parent lists it under the very bytes the core uses.
    const fs::path parent = fs::u8path(dir.path()).parent_path();
    std::vector<std::string> listed;
    ASSERT_TRUE(listFolder(parent.u8string(), listed)) << systemErrorText(errno);
    EXPECT_EQ(std::vector<std::string>{foreignName}, listed);
    EXPECT_EQ(FileKind::Directory, fileKind(dir.path(), true));
    EXPECT_EQ(foreignName, fileNameOf(dir.path()));
}

TEST(ForeignNamePathTest, TheOneWriterAndTheReadersReachTheFile) {
    ForeignFolder dir;
    std::string error;
    const std::string target = dir.path(foreignFile);
    ASSERT_TRUE(replaceFile(target, "first\n", error, {}, ReplaceAccess::Shared)) << error;
    // A second write renames over the file it left.
    ASSERT_TRUE(replaceFile(target, "second\n", error, {}, ReplaceAccess::Shared)) << error;
    EXPECT_EQ("second\n", dir.read(foreignFile));
    EXPECT_EQ(std::vector<std::string>{foreignFile}, dir.names()) << "a temporary file is left";

    std::int64_t size = 0;
    std::FILE* in = openRegularFile(target, &size);
    ASSERT_NE(nullptr, in) << systemErrorText(errno);
    EXPECT_EQ(7, size);
    EXPECT_TRUE(isSameFile(target, in));
    // The stream reader over the opened file gives the same bytes.
    FileReadBuffer buffer(in);
    std::istream stream(&buffer);
    EXPECT_EQ("second\n", std::string(std::istreambuf_iterator<char>(stream), {}));

    const std::string log = dir.path("kelmot.log");
    for (const char* line : {"one\n", "two\n"}) {
        std::FILE* out = openRegularFileToAppend(log);
        ASSERT_NE(nullptr, out) << systemErrorText(errno);
        std::fputs(line, out);
        std::fclose(out);
    }
    // The log is a text file: Windows ends its lines the Windows way.
#ifdef _WIN32
    EXPECT_EQ("one\r\ntwo\r\n", dir.read("kelmot.log"));
#else
    EXPECT_EQ("one\ntwo\n", dir.read("kelmot.log"));
#endif
}

TEST(ForeignNamePathTest, NamesAreJudgedIdentifiedRenamedAndDeleted) {
    ForeignFolder dir;
    dir.write("a.bin", "a");
    const std::string a = dir.path("a.bin");
    const std::string b = dir.path(foreignFile);
    EXPECT_EQ(FileKind::Regular, fileKind(a, false));
    EXPECT_EQ(FileKind::Missing, fileKind(b, true));
    FileIdentity before, after;
    ASSERT_TRUE(identifyFile(a, before)) << systemErrorText(errno);
    std::string resolved;
    ASSERT_TRUE(resolvePath(a, resolved)) << systemErrorText(errno);
    EXPECT_NE(std::string::npos, resolved.find(foreignName)) << resolved;

    ASSERT_TRUE(renameOver(a, b)) << systemErrorText(errno);
    EXPECT_FALSE(dir.exists("a.bin"));
    EXPECT_EQ("a", dir.read(foreignFile));
    ASSERT_TRUE(identifyFile(b, after));
    EXPECT_EQ(before.index, after.index);
    EXPECT_TRUE(isSameWriteTarget(b, dir.path(foreignFile)));

    const std::string inner = pathInFolder(dir.path(foreignName), foreignName);
    ASSERT_TRUE(makeFolders(inner, 0700)) << systemErrorText(errno);
    EXPECT_TRUE(fs::is_directory(fs::u8path(inner)));

    ASSERT_TRUE(removeFile(b)) << systemErrorText(errno);
    EXPECT_EQ(std::vector<std::string>{foreignName}, dir.names());
}

TEST(ForeignNamePathTest, TemporaryFilesAreMadeAndRemovedThere) {
    ForeignFolder dir;
    // The named way, which Windows always takes and Linux where O_TMPFILE is not offered.
    const bool unnamed = unnamedTemporariesAllowed();
    setUnnamedTemporariesAllowed(false);
    TemporaryFile made;
    const bool created = createTemporaryFile(
        dir.path(), [&dir] { return dir.path("payload." + foreignFile); }, made);
    setUnnamedTemporariesAllowed(unnamed);
    ASSERT_TRUE(created) << systemErrorText(errno);
    std::FILE* stream = openTemporaryStream(made, "w+b");
    ASSERT_NE(nullptr, stream);
    std::fputs("payload", stream);
    std::fclose(stream);
    EXPECT_EQ("payload", dir.read("payload." + foreignFile));
    removeTemporaryName(made);
    EXPECT_TRUE(dir.names().empty());

    TemporaryFile sibling;
    ASSERT_TRUE(createSiblingFile(dir.path(foreignFile), sibling)) << systemErrorText(errno);
    ASSERT_EQ(1u, dir.names().size());
    EXPECT_EQ(0u, dir.names()[0].find(foreignFile)) << dir.names()[0];
    std::fclose(openTemporaryStream(sibling, "wb"));
    removeTemporaryName(sibling);
    EXPECT_TRUE(dir.names().empty());
}

TEST(ForeignNamePathTest, TheTemporaryDirectoryMayHaveSuchAName) {
    ForeignFolder dir;
    const char* saved = std::getenv("TMPDIR");
    const std::string previous = saved ? saved : "";
#ifdef _WIN32
    // The wide environment, which the program reads: the narrow one cannot spell the name.
    const std::wstring wide = fs::u8path(dir.path()).wstring();
    ASSERT_EQ(0, ::_wputenv_s(L"TMPDIR", wide.c_str()));
#else
    ASSERT_EQ(0, ::setenv("TMPDIR", dir.path().c_str(), 1));
#endif
    const std::string chosen = defaultTemporaryDirectory();
#ifdef _WIN32
    ::_wputenv_s(L"TMPDIR", fs::u8path(previous).wstring().c_str());
#else
    if (saved)
        ::setenv("TMPDIR", previous.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
#endif
    EXPECT_EQ(dir.path(), chosen);
}

TEST(ForeignNamePathTest, SessionsTablesAndHistoriesAreSavedAndReadBack) {
    ForeignFolder dir;
    KelmotSettings session;
    ASSERT_TRUE(session.storeDevice(configuredGateway("00:90:E8:00:00:01", "127.0.0.11")));
    std::string error;
    ASSERT_TRUE(SessionFile::save(session, dir.path("site.klx"), error)) << error;
    EXPECT_NE(std::string::npos, dir.read("site.klx").find("00:90:E8:00:00:01"));
    KelmotSettings loaded;
    ASSERT_TRUE(SessionFile::load(dir.path("site.klx"), loaded, error)) << error;
    EXPECT_EQ(1u, loaded.deviceCount());

    ASSERT_TRUE(
        CsvFile::write(dir.path("devices.csv"), {{"MAC", "IP"}, {"00:90:E8:00:00:01", "x"}}, error))
        << error;
    EXPECT_NE(std::string::npos, dir.read("devices.csv").find("00:90:E8:00:00:01"));

    // Export into a history folder made inside, then import it back.
    const HistoryFolder history(dir.path(foreignName));
    ASSERT_TRUE(history.prepare(error)) << error;
    ASSERT_TRUE(history.writeDevice(stored(loaded, "00:90:E8:00:00:01"),
                                    HistoryText::Secrets::Masked, error))
        << error;
    EXPECT_TRUE(fs::exists(fs::u8path(history.pathOf("00-90-E8-00-00-01.conf"))));
    std::vector<HistoryFolder::Entry> entries;
    ASSERT_TRUE(history.readAll(entries, error)) << error;
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(macOf("00:90:E8:00:00:01"), entries[0].device.getMac());
}

TEST(ForeignNamePathTest, ImagesAndPackagesThereAreFoundAndRead) {
    ForeignFolder dir;
    dir.write("k.bin", "kernel");
    dir.write("fw-2.1.pkg", std::string("pk\0g", 4));
    // The update's check before anything is typed on the console.
    EXPECT_EQ("", UpdateSequences::imageProblem(dir.path("k.bin")));
    EXPECT_EQ("Could not open file " + dir.path("none.bin"),
              UpdateSequences::imageProblem(dir.path("none.bin")));
    EXPECT_EQ("/ramdisk/k.bin", UpdateSequences::remotePath(dir.path("k.bin")));

    PackageImage image;
    std::string error;
    ASSERT_EQ(0, PackageImage::read(dir.path("fw-2.1.pkg"), image, error)) << error;
    EXPECT_EQ("fw-2.1.pkg", image.name());
    EXPECT_EQ(std::string("pk\0g", 4), image.bytes());
}

// Windows' C library reports no error for a read from a stream open for writing only, so
// there is no portable way to make a read fail; the buffer's code is the same on both.
#ifndef _WIN32
TEST(ForeignNamePathTest, AFailedReadNeverPassesForTheEndOfTheFile) {
    ForeignFolder dir;
    dir.write(foreignFile, "content");
    // A stream open for writing only fails every read, as a disk error would.
    std::FILE* writeOnly = std::fopen(dir.path(foreignFile).c_str(), "ab");
    ASSERT_NE(nullptr, writeOnly);
    FileReadBuffer buffer(writeOnly);
    std::istream in(&buffer);
    char block[16];
    in.read(block, sizeof block);
    EXPECT_TRUE(in.bad());
    EXPECT_FALSE(in.eof());
    EXPECT_TRUE(buffer.failed());
}
#endif
