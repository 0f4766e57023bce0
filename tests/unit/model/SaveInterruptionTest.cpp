// A save killed half way, in a child process stopped with SIGKILL at a fixed moment of
// the write: the previous file stays as it was, and the next save still works.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Clock.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

const FixedClock fixedClock(1700000000, 0);

SessionFile::SaveStage killStage = SessionFile::SaveStage::TemporaryComplete;

void killAtStage(SessionFile::SaveStage stage, const std::string&) {
    if (stage == killStage) ::raise(SIGKILL);
}

KelmotSettings sessionOf(std::initializer_list<Device> devices) {
    KelmotSettings session;
    for (const Device& d : devices)
        EXPECT_TRUE(session.storeDevice(d));
    return session;
}

// Saves in a child process that is killed at `stage`; true when it died of SIGKILL.
bool saveKilledAt(SessionFile::SaveStage stage, const KelmotSettings& session,
                  const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        killStage = stage;
        SessionFile::setSaveHook(killAtStage);
        std::string error;
        SessionFile::save(session, path, error);
        ::_exit(3); // the hook was never reached
    }
    if (child < 0) return false;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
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
