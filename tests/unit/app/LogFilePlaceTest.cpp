// Where the window's log file goes: the working directory when it takes the file, else the
// user's state folder, else nowhere. A folder named "kelmot.log" stands for a place that
// cannot take it (the tests may run as root, whom permission bits do not stop).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "app/LogFilePlace.h"
#include "platform/UserEnvironment.h"
#include "support/TempDir.h"

using namespace kelmot;
namespace fs = std::filesystem;

namespace {

// Runs the test in `folder` and puts the working directory back afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& folder) : previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingDirectory() { fs::current_path(previous); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path previous;
};

// Writes a line through the opened log and closes it.
void writeLine(LogFilePlace::Opened& log, const char* line) {
    ASSERT_NE(nullptr, log.file);
    std::fputs(line, log.file);
    std::fclose(log.file);
    log.file = nullptr;
}

} // namespace

#ifndef _WIN32

namespace {

// Sets an environment variable (nullopt: removes it) for the object's life.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info.st_mode & 0777;
}

} // namespace

TEST(LogFilePlaceTest, TheWorkingDirectoryFirstThenTheUsersStateFolderThenNone) {
    struct Case {
        const char* name;
        bool workingBlocked;
        // XDG_STATE_HOME: "<state>" for an absolute folder of the test's, else as written;
        // nullopt for unset.
        std::optional<std::string> stateHome;
        bool stateBlocked;
        // Where the line must land, relative to the test's folder; "" for nowhere.
        std::string expected;
    };
    const Case cases[] = {
        {"a writable working directory", false, std::string("<state>"), false, "work/kelmot.log"},
        {"an unwritable one, XDG_STATE_HOME set", true, std::string("<state>"), false,
         "state/kelmot/kelmot.log"},
        {"XDG_STATE_HOME unset", true, std::nullopt, false, "home/.local/state/kelmot/kelmot.log"},
        {"XDG_STATE_HOME empty", true, std::string(""), false,
         "home/.local/state/kelmot/kelmot.log"},
        {"XDG_STATE_HOME relative", true, std::string("state"), false,
         "home/.local/state/kelmot/kelmot.log"},
        {"neither can take it", true, std::string("<state>"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string root = fs::canonical(dir.path()).string();
        fs::create_directories(root + "/work");
        fs::create_directories(root + "/home");
        if (c.workingBlocked) fs::create_directory(root + "/work/kelmot.log");
        if (c.stateBlocked) fs::create_directories(root + "/state/kelmot/kelmot.log");
        std::optional<std::string> stateHome = c.stateHome;
        if (stateHome && *stateHome == "<state>") stateHome = root + "/state";
        ScopedVariable state("XDG_STATE_HOME", stateHome);
        ScopedVariable home("HOME", root + "/home");
        WorkingDirectory work(root + "/work");

        LogFilePlace::Opened log = LogFilePlace::open();
        if (c.expected.empty()) {
            EXPECT_EQ(nullptr, log.file);
            EXPECT_EQ("", log.path);
            EXPECT_EQ("Log file: none kept (the Status box only)",
                      LogFilePlace::describe(log.path));
            continue;
        }
        const std::string expected = root + "/" + c.expected;
        EXPECT_EQ(expected, log.path);
        EXPECT_EQ("Log file: " + expected, LogFilePlace::describe(log.path));
        writeLine(log, "a line\n");
        EXPECT_EQ("a line\n", TempDir::read(expected));
        // A folder made for the log is the user's alone.
        if (c.workingBlocked) {
            EXPECT_EQ(0700u, modeOf(fs::path(expected).parent_path().string()));
        }
    }
}

TEST(LogFilePlaceTest, AnExistingLogInTheStateFolderIsAppendedTo) {
    TempDir dir;
    const std::string root = fs::canonical(dir.path()).string();
    fs::create_directories(root + "/work/kelmot.log");
    fs::create_directories(root + "/state/kelmot");
    const std::string file = root + "/state/kelmot/kelmot.log";
    {
        std::FILE* earlier = std::fopen(file.c_str(), "w");
        std::fputs("earlier\n", earlier);
        std::fclose(earlier);
    }
    ScopedVariable state("XDG_STATE_HOME", root + "/state");
    WorkingDirectory work(root + "/work");
    LogFilePlace::Opened log = LogFilePlace::open();
    writeLine(log, "later\n");
    EXPECT_EQ("earlier\nlater\n", TempDir::read(file));
}

#else

TEST(LogFilePlaceTest, AnUnwritableWorkingDirectorySendsTheLogToLocalAppData) {
    TempDir dir;
    fs::create_directory(fs::path(dir.path()) / "kelmot.log");
    WorkingDirectory work(dir.path());
    const std::string folder = userStateFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ("\\Kelmot", folder.substr(folder.size() - 7));
    LogFilePlace::Opened log = LogFilePlace::open();
    EXPECT_EQ(folder + "\\kelmot.log", log.path);
    writeLine(log, "a line from the unit tests\n");
    EXPECT_NE(std::string::npos,
              TempDir::read((fs::u8path(folder) / "kelmot.log").string()).find("from the unit"));
}

#endif
