// The one writer, through every kind of file Kelmot writes: whatever stands under the name
// the user gave (a FIFO, a device, a socket, a folder, a link, a link to nothing, a folder
// that cannot be written, a full disk), the outcome on disk is the same for all of them.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "fleet/CsvFile.h"
#include "fleet/FleetReportFile.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "protocol/TransferStream.h"
#include "settings/SettingsStoreFile.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

namespace fs = std::filesystem;

// One kind of output, as its own module writes it.
struct Output {
    // Shown through SCOPED_TRACE, so a failed check names the output that broke it.
    const char* kind;
    // A non-secret output instead gets 0644 less the umask on a new file, and keeps the mode of a
    // file it writes through a link.
    bool secret; ///< holds a password: always made 0600
    // Writes the output's fixed content to path and returns true on success; on failure the reason
    // is left in error, and the tests search that text for the expected cause.
    std::function<bool(const std::string& path, std::string& error)> write;
};

// The stored gateway keeps the saved session from being empty; a failed store is recorded by
// EXPECT, but the session is still returned.
KelmotSettings oneGateway() {
    KelmotSettings session;
    EXPECT_TRUE(session.storeDevice(gateway("00:90:E8:00:00:01")));
    return session;
}

// One entry per module that writes a file; every test below loops over all of them, so each must
// meet the same rules about modes, refusals and leftovers.
std::vector<Output> outputs() {
    return {
        {"session save and backup -o", true,
         [](const std::string& path, std::string& error) {
             return SessionFile::save(oneGateway(), path, error);
         }},
        {"CSV export", false,
         [](const std::string& path, std::string& error) {
             return CsvFile::write(path, {{"Model", "MAC"}, {"DA7110", "00:90:E8:00:00:01"}},
                                   error);
         }},
        {"--report", true,
         [](const std::string& path, std::string& error) {
             GatewayReport report;
             report.address = ipOf("127.0.0.11");
             report.mac = macOf("00:90:E8:00:00:01");
             return FleetReportFile(path, {"diff", "site.klx"}).write({report}, error);
         }},
        {"copy of a gateway file (pkgStatus.output)", false,
         [](const std::string& path, std::string& error) {
             // The stream's own working folder is a fresh TempDir that lives until the lambda
             // returns, which is after saveTo has finished.
             TempDir own;
             TransferStream stream(own.path());
             const std::string content(3000, 'p'); // file-held: copied block by block
             if (!stream.setData(content.data(), static_cast<std::int64_t>(content.size())))
                 return false;
             std::string target;
             // replaceTarget runs first so that a refused name reports its reason through error;
             // saveTo returns only a bool, so error is preset to a generic text for a failed copy.
             // For this reason the full-disk test does not look for the system's message from this
             // output.
             if (!replaceTarget(path, target, error)) return false;
             error = "the copy failed";
             return stream.saveTo(path);
         }},
        {"settings store", true,
         [](const std::string& path, std::string& error) {
             return SettingsStoreFile::write(
                 path, "SEARCH_ADDRESS=127.0.0.1\nUPDATE_FTP_PASSWORD=x\n", error);
         }},
        {"saved logs (update log, debug listener)", false,
         [](const std::string& path, std::string& error) {
             // Marked non-secret with ReplaceAccess::Shared, so a new log file is expected to get
             // 0644 less the umask.
             return replaceFile(path, "12:00:01 gateway says hello\n", error, {},
                                ReplaceAccess::Shared);
         }},
    };
}

// stat follows links, so this is the mode of the file a link leads to; only permission bits are
// kept, and 0 on a failed stat never matches an expected mode.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

// For stem "out", a name like "out.x" counts, while "out" itself and "outer" do not. An empty
// result means no such name remains beside the target.
std::string leftovers(const std::string& folder, const std::string& stem) {
    std::string found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind starting at position 0 can only match at the start, so this is a starts-with test.
        if (name.rfind(stem + ".", 0) == 0) found += name + " ";
    }
    return found;
}

// The umask can be read only by setting it, so the second call puts the read value back. With a
// mask of 022, freshShared is 0644 & ~022 = 0644; with 077 it would be 0600.
unsigned currentUmask() {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// A tmpfs mounted over a folder of the test's own (root only), gone with the object.
class ScratchMount {
public:
    // The mount fails without root, which leaves mounted false; callers check it before relying on
    // the tmpfs.
    ScratchMount(const std::string& folder, const char* options) : folder(folder) {
        fs::create_directories(folder);
        mounted = ::mount("kelmot-test", folder.c_str(), "tmpfs", 0, options) == 0;
    }
    ~ScratchMount() {
        // MNT_DETACH unmounts lazily, so the folder is released even if something still holds a
        // file open in it.
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }
    // Remounts the same tmpfs read-only in place; after that, creating any file in it fails, even
    // for root.
    bool remountReadOnly() {
        return ::mount("kelmot-test", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) ==
               0;
    }
    bool mounted = false;

private:
    std::string folder;
};

// Whatever one output did to one planted name.
struct Outcome {
    bool written = false;
    std::string error;
};

// Keeps one output's result and error text together for the checks that follow.
Outcome writeTo(const Output& output, const std::string& path) {
    Outcome outcome;
    outcome.written = output.write(path, outcome.error);
    return outcome;
}

} // namespace

TEST(OneWriterTest, EveryOutputRefusesWhatIsNoFileAndWritesThroughLinks) {
    // Unlike a secret output's fixed 0600, a new non-secret file depends on the process umask.
    const unsigned freshShared = 0644u & ~currentUmask();
    for (const Output& output : outputs()) {
        SCOPED_TRACE(output.kind);
        TempDir scratch;
        std::string expected;
        {
            std::string error;
            // A write into a plain folder gives the bytes and the fresh-file mode that every later
            // write is compared against.
            ASSERT_TRUE(output.write(scratch.path("reference"), error)) << error;
            expected = TempDir::read(scratch.path("reference"));
            ASSERT_FALSE(expected.empty());
            EXPECT_EQ(output.secret ? 0600u : freshShared, modeOf(scratch.path("reference")))
                << "a new file";
        }

        // Names that are no file: refused with the reason, left as they were.
        const std::string fifo = scratch.path("fifo");
        ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
        const std::string folder = scratch.path("folder");
        fs::create_directory(folder);
        const std::string socketPath = scratch.path("socket");
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path has a fixed size and needs a terminating zero; address was zero-filled, so
        // copying only the name's bytes leaves that zero in place.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        socketPath.copy(address.sun_path, socketPath.size());
        ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
        const std::string toFifo = scratch.path("link-to-fifo");
        ASSERT_EQ(0, ::symlink("fifo", toFifo.c_str()));
        const std::string device = scratch.path("device");
        // Creating a device node needs privilege; if it is not allowed, the device row is skipped
        // rather than failed.
        const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
        struct Refusal {
            std::string path;
            std::string reason;
            std::function<bool()> intact;
        };
        // Each row pairs the text that must appear in the error with a check that the planted
        // object is still there as the same kind of thing.
        std::vector<Refusal> refusals = {
            {fifo, "it is a FIFO", [&] { return fs::is_fifo(fifo); }},
            {folder, "it is a directory", [&] { return fs::is_directory(folder); }},
            {socketPath, "it is a socket", [&] { return fs::is_socket(socketPath); }},
            {toFifo, "it is a symbolic link to " + scratch.path("fifo") + ", which is a FIFO",
             [&] { return fs::is_symlink(toFifo) && fs::is_fifo(fifo); }},
        };
        if (haveDevice)
            refusals.push_back(
                {device, "it is a device", [&] { return fs::is_character_file(device); }});
        else
            std::cout << "[ SKIPPED  ] the device row: mknod is not permitted here (not root)\n";
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(refusal.path);
            const Outcome outcome = writeTo(output, refusal.path);
            EXPECT_FALSE(outcome.written);
            EXPECT_NE(std::string::npos, outcome.error.find(refusal.reason)) << outcome.error;
            // A refused write must neither replace nor remove what stood under the name.
            EXPECT_TRUE(refusal.intact());
        }
        ::close(listener);

        // A link to a file: the file gets the content, the link stays; the file keeps its
        // mode unless the content is a secret.
        fs::create_directory(scratch.path("sites"));
        const std::string real = scratch.write("sites/real", "old");
        // 0640 differs from both 0600 and the default 0644, so the check below shows whether the
        // writer kept the existing file's mode.
        ASSERT_EQ(0, ::chmod(real.c_str(), 0640));
        const std::string link = scratch.path("current");
        ASSERT_EQ(0, ::symlink("sites/real", link.c_str()));
        Outcome outcome = writeTo(output, link);
        EXPECT_TRUE(outcome.written) << outcome.error;
        EXPECT_TRUE(fs::is_symlink(link));
        // The link still points to the same relative target, which shows the writer replaced the
        // file behind the link and not the link itself.
        EXPECT_EQ("sites/real", fs::read_symlink(link).string());
        EXPECT_EQ(expected, TempDir::read(real));
        EXPECT_EQ(output.secret ? 0600u : 0640u, modeOf(real));

        // A link to a file not made yet (a dotfiles checkout): the file is made where the
        // link points, as a new file.
        const std::string dangling = scratch.path("dangling");
        // The link's absolute target does not exist yet, so the write has to create the file at
        // the place where the link points.
        ASSERT_EQ(0, ::symlink(scratch.path("sites/later").c_str(), dangling.c_str()));
        outcome = writeTo(output, dangling);
        EXPECT_TRUE(outcome.written) << outcome.error;
        EXPECT_TRUE(fs::is_symlink(dangling));
        EXPECT_EQ(expected, TempDir::read(scratch.path("sites/later")));
        // The file made behind the link counts as new, so it gets the fresh mode rather than any
        // kept one.
        EXPECT_EQ(output.secret ? 0600u : freshShared, modeOf(scratch.path("sites/later")));

        // "device" is in the list even when mknod failed; the check then simply finds nothing.
        for (const char* stem : {"reference", "fifo", "folder", "socket", "link-to-fifo", "device",
                                 "current", "dangling"})
            EXPECT_EQ("", leftovers(scratch.path(), stem)) << "a temporary was left";
        // Files written through links live in sites, so those names are checked there as well.
        EXPECT_EQ("", leftovers(scratch.path("sites"), "real"));
        EXPECT_EQ("", leftovers(scratch.path("sites"), "later"));
    }
}

TEST(OneWriterTest, AFolderThatCannotBeWrittenOrAFullDiskKeepsTheOldFile) {
    // Root ignores folder mode bits, so for root the folder is locked with a read-only mount; for
    // anyone else, chmod 0500 is used.
    const bool root = ::geteuid() == 0;
    for (const Output& output : outputs()) {
        SCOPED_TRACE(output.kind);
        TempDir scratch;
        const std::string folder = scratch.path("locked");
        const std::string path = folder + "/out";
        {
            // Root writes into any folder whatever its mode: a read-only mount stops it too.
            ScratchMount mount(folder, "size=1m");
            // Without root the mount fails, but that case needs no mount, so the test is skipped
            // only when root could not mount.
            if (root && !mount.mounted) {
                std::cout
                    << "[ SKIPPED  ] the read-only folder row: tmpfs cannot be mounted here\n";
            } else {
                // The old content is written before the folder is locked, so the test can show
                // that a failed write leaves it as it was.
                std::ofstream(path) << "old";
                const bool locked =
                    root ? mount.remountReadOnly() : ::chmod(folder.c_str(), 0500) == 0;
                ASSERT_TRUE(locked);
                const Outcome outcome = writeTo(output, path);
                EXPECT_FALSE(outcome.written);
                EXPECT_FALSE(outcome.error.empty());
                EXPECT_EQ("old", TempDir::read(path));
                // No name of the temporary form may remain, even though creating one is exactly
                // what the lock prevents.
                EXPECT_EQ("", leftovers(folder, "out"));
                ::chmod(folder.c_str(), 0700);
            }
        }
        // Filling a disk safely needs a small tmpfs of its own, and mounting one needs root.
        if (!root) {
            std::cout << "[ SKIPPED  ] the full disk row: mounting a small tmpfs needs root\n";
            continue;
        }
        const std::string small = scratch.path("full");
        ScratchMount full(small, "size=64k");
        if (!full.mounted) {
            std::cout << "[ SKIPPED  ] the full disk row: tmpfs cannot be mounted here\n";
            continue;
        }
        const std::string target = small + "/out";
        // The old content is written while there is still space, before the filler uses it up.
        std::ofstream(target) << "old";
        {
            // Up to 64 blocks of 4096 bytes, which is 256 KiB, are four times the 64 KiB tmpfs, so
            // the loop stops at the first failed write with the disk full. The stream closes at
            // the end of this scope, before the output runs.
            std::ofstream filler(small + "/filler", std::ios::binary);
            const std::string block(4096, 'f');
            for (int n = 0; n < 64 && filler; ++n)
                filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        const Outcome outcome = writeTo(output, target);
        EXPECT_FALSE(outcome.written);
        // Only the copy output reports its own preset text instead of the system's message, so the
        // check on the message text is skipped for it alone.
        if (output.kind != std::string("copy of a gateway file (pkgStatus.output)")) {
            EXPECT_NE(std::string::npos, outcome.error.find("No space left on device"))
                << outcome.error;
        }
        EXPECT_EQ("old", TempDir::read(target));
        EXPECT_EQ("", leftovers(small, "out"));
    }
}

// A hard link is the same file by identity. new.json does not exist, yet names that resolve ".."
// or a link to it still match, so names without a file are compared by where they lead.
TEST(OneWriterTest, TwoNamesAreOneFileByIdentityOrByWhereTheirLinksLead) {
    TempDir scratch;
    const std::string session = scratch.write("site.klx", "x");
    const std::string hard = scratch.path("hard.klx");
    ASSERT_EQ(0, ::link(session.c_str(), hard.c_str()));
    const std::string soft = scratch.path("soft.klx");
    ASSERT_EQ(0, ::symlink("site.klx", soft.c_str()));
    const std::string toNew = scratch.path("to-new.json");
    ASSERT_EQ(0, ::symlink("new.json", toNew.c_str()));
    fs::create_directory(scratch.path("sub"));
    struct Case {
        std::string a;
        std::string b;
        // The answer isSameWriteTarget must give for the pair.
        bool same;
    } cases[] = {
        {session, session, true},
        {session, hard, true},
        {session, soft, true},
        {session, scratch.path("sub/../site.klx"), true},
        {scratch.path("new.json"), scratch.path("sub/../new.json"), true},
        {scratch.path("new.json"), toNew, true},
        {scratch.path("new.json"), scratch.path("other.json"), false},
        {session, scratch.path("new.json"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.same, isSameWriteTarget(c.a, c.b)) << c.a << " / " << c.b;
    // A relative name against the absolute one.
    const fs::path before = fs::current_path();
    // The process working folder changes so that relative names resolve in scratch. EXPECT rather
    // than ASSERT is used below, so the restore at the end always runs.
    fs::current_path(scratch.path());
    EXPECT_TRUE(isSameWriteTarget("site.klx", session));
    EXPECT_TRUE(isSameWriteTarget("./new.json", scratch.path("new.json")));
    fs::current_path(before);
}

// The window's log is appended to, not replaced, but under the same rule: a FIFO or a
// folder under its name is refused at once (never a blocked start-up), a link is followed.
TEST(OneWriterTest, TheLogAppendsOnlyToARegularFile) {
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.path("fifo.log").c_str(), 0600));
    fs::create_directory(dir.path("folder.log"));
    for (const char* refused : {"fifo.log", "folder.log"}) {
        SCOPED_TRACE(refused);
        // errno is cleared first, so the check below shows that the refused call itself set it.
        errno = 0;
        // A FIFO is refused without blocking in open, and a folder is refused too.
        EXPECT_EQ(nullptr, openRegularFileToAppend(dir.path(refused)));
        EXPECT_NE(0, errno);
    }
    dir.write("real.log", "earlier\n");
    fs::create_symlink(dir.path("real.log"), dir.path("kelmot.log"));
    // The log is opened twice, so the expected text shows that each open appends after the
    // existing content rather than truncating it.
    for (const char* line : {"first\n", "second\n"}) {
        std::FILE* log = openRegularFileToAppend(dir.path("kelmot.log"));
        ASSERT_NE(nullptr, log);
        std::fputs(line, log);
        // fclose flushes each line before the next open.
        std::fclose(log);
    }
    std::ifstream in(dir.path("real.log"));
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ("earlier\nfirst\nsecond\n", content);
    EXPECT_TRUE(fs::is_symlink(dir.path("kelmot.log")));
}
