// A save killed half way, in a child process stopped with SIGKILL at a fixed moment of
// the write: the previous file stays as it was, and the next save still works.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Clock.h"
#include "platform/TempFileRegistry.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

const FixedClock fixedClock(1700000000, 0);

SessionFile::SaveStage killStage = SessionFile::SaveStage::TemporaryComplete;
int killSignal = SIGKILL;

void killAtStage(SessionFile::SaveStage stage, const std::string&) {
    if (stage == killStage) ::raise(killSignal);
}

KelmotSettings sessionOf(std::initializer_list<Device> devices) {
    KelmotSettings session;
    for (const Device& d : devices)
        EXPECT_TRUE(session.storeDevice(d));
    return session;
}

// Saves in a child process that is killed by `signal` at `stage` (with the programs'
// handler for the signals it can catch); true when it died of that signal.
bool saveKilledAt(SessionFile::SaveStage stage, const KelmotSettings& session,
                  const std::string& path, int signal = SIGKILL) {
    const pid_t child = ::fork();
    if (child == 0) {
        killStage = stage;
        killSignal = signal;
        TempFileRegistry::removeOnFatalSignals();
        SessionFile::setSaveHook(killAtStage);
        std::string error;
        SessionFile::save(session, path, error);
        ::_exit(3); // the hook was never reached
    }
    if (child < 0) return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

std::vector<std::string> othersIn(const std::string& directory, const std::string& keep) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename() != keep) found.push_back(entry.path().string());
    return found;
}

} // namespace

TEST(SaveInterruptionTest, AKilledSaveKeepsThePreviousFileAndTheNextSaveWorks) {
    ScopedClock clock(fixedClock);
    const KelmotSettings before = sessionOf({configuredGateway("00:90:E8:00:00:01", "10.0.0.1")});
    const KelmotSettings after = sessionOf({configuredGateway("00:90:E8:00:00:01", "10.0.0.2"),
                                            configuredGateway("00:90:E8:00:00:02", "10.0.0.3"),
                                            configuredGateway("00:90:E8:00:00:03", "10.0.0.4")});
    const std::string afterText = SessionFile::render(after);

    struct Case {
        const char* what;
        SessionFile::SaveStage stage;
        std::size_t leftoverSize; // what the killed writer had put into its temporary
    } cases[] = {
        {"during the write", SessionFile::SaveStage::HalfWritten, afterText.size() / 2},
        {"between write and rename", SessionFile::SaveStage::TemporaryComplete, afterText.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.path("site.klx");
        std::string error;
        ASSERT_TRUE(SessionFile::save(before, path, error)) << error;
        const std::string previous = TempDir::read(path);

        ASSERT_TRUE(saveKilledAt(c.stage, after, path));
        EXPECT_EQ(previous, TempDir::read(path));
        KelmotSettings read;
        ASSERT_TRUE(SessionFile::load(path, read));
        EXPECT_TRUE(before == read);
        // The killed writer's temporary is still there, holding exactly what it wrote.
        const std::vector<std::string> leftovers = othersIn(dir.path(), "site.klx");
        ASSERT_EQ(1u, leftovers.size());
        EXPECT_EQ(afterText.substr(0, c.leftoverSize), TempDir::read(leftovers[0]));

        ASSERT_TRUE(SessionFile::save(after, path, error)) << error;
        EXPECT_EQ(afterText, TempDir::read(path));
        KelmotSettings again;
        ASSERT_TRUE(SessionFile::load(path, again));
        EXPECT_TRUE(after == again);
        EXPECT_EQ(leftovers, othersIn(dir.path(), "site.klx")); // and left nothing new
    }
}

TEST(SaveInterruptionTest, ASaveEndedByCtrlCOrTerminateLeavesNoTemporaryBehind) {
    ScopedClock clock(fixedClock);
    const KelmotSettings before = sessionOf({configuredGateway("00:90:E8:00:00:01", "10.0.0.1")});
    const KelmotSettings after = sessionOf({configuredGateway("00:90:E8:00:00:01", "10.0.0.2")});
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (SessionFile::SaveStage stage :
             {SessionFile::SaveStage::HalfWritten, SessionFile::SaveStage::TemporaryComplete}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " at stage " +
                         std::to_string(static_cast<int>(stage)));
            TempDir dir;
            const std::string path = dir.path("site.klx");
            std::string error;
            ASSERT_TRUE(SessionFile::save(before, path, error)) << error;
            const std::string previous = TempDir::read(path);
            ASSERT_TRUE(saveKilledAt(stage, after, path, signal));
            EXPECT_EQ(previous, TempDir::read(path));
            EXPECT_TRUE(othersIn(dir.path(), "site.klx").empty())
                << "the passwords stayed in " << othersIn(dir.path(), "site.klx")[0];
        }
    }
}

TEST(SessionFileKindsTest, ASaveGoesThroughALinkEvenToAFileNotMadeYetAndRefusesWhatIsNoFile) {
    TempDir scratch;
    const KelmotSettings session = sessionOf({gateway("00:90:E8:00:00:01")});
    std::string expected;
    {
        const std::string plain = scratch.path("plain.klx");
        std::string error;
        ASSERT_TRUE(SessionFile::save(session, plain, error)) << error;
        expected = TempDir::read(plain);
    }
    // A link, as a user keeps one to the session of the current site: the file it names is
    // replaced, the link stays a link.
    std::filesystem::create_directory(scratch.path("sites"));
    const std::string real = scratch.write("sites/real.klx", "old");
    const std::string link = scratch.path("current.klx");
    ASSERT_EQ(0, ::symlink(real.c_str(), link.c_str()));
    std::string error;
    ASSERT_TRUE(SessionFile::save(session, link, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(expected, TempDir::read(real));

    const std::string fifo = scratch.path("fifo.klx");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string dangling = scratch.path("dangling.klx");
    ASSERT_EQ(0, ::symlink(scratch.path("gone.klx").c_str(), dangling.c_str()));
    const std::string directory = scratch.path("folder.klx");
    std::filesystem::create_directory(directory);
    const std::string toFifo = scratch.path("to-fifo.klx");
    ASSERT_EQ(0, ::symlink(fifo.c_str(), toFifo.c_str()));
    struct Case {
        std::string path;
        std::string error;
    } cases[] = {
        {fifo, "it is a FIFO"},
        {toFifo, "it is a symbolic link to " + fifo + ", which is a FIFO"},
        {directory, "it is a directory"},
    };
    // A device node made here (root only), never a system path.
    const std::string device = scratch.path("device.klx");
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_FALSE(SessionFile::save(session, c.path, why));
        EXPECT_EQ(c.error, why);
    }
    if (haveDevice) {
        std::string why;
        EXPECT_FALSE(SessionFile::save(session, device, why));
        EXPECT_EQ("it is a device", why);
        EXPECT_TRUE(std::filesystem::is_character_file(device));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_directory(directory));
    // A link to a session not saved yet: the session is made where the link points.
    ASSERT_TRUE(SessionFile::save(session, dangling, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(expected, TempDir::read(scratch.path("gone.klx")));
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".klx."))
            << "a temporary was left: " << entry.path();

    // Reading what is no file fails rather than giving an empty session or waiting.
    for (const std::string& path : {directory, fifo, std::string("/dev/null")}) {
        KelmotSettings read;
        EXPECT_FALSE(SessionFile::load(path, read)) << path;
    }
}
