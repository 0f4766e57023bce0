// Payload streams: the memory/file boundary, temporary files (unnamed, or named where the
// file system cannot do otherwise), saving and comparing.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FailureCause.h"
#include "platform/TempFileRegistry.h"
#include "protocol/TransferStream.h"
#include "support/OpenDescriptors.h"
#include "support/TempDir.h"
#include "support/TemporaryMode.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using kelmot::test::ScopedTemporaryMode;
using kelmot::test::TemporaryMode;

namespace {

// Bytes cycle through 23 values from seed; 23 divides none of the block sizes used, so a misplaced
// block shows as wrong bytes.
std::string pattern(std::size_t length, char seed = 'a') {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(seed + i % 23);
    return text;
}

// Reads 300 bytes at a time from the current position until readSome returns zero or less, without
// rewinding first.
std::string readAll(TransferStream& stream) {
    std::string content;
    char block[300];
    std::int32_t got;
    while ((got = stream.readSome(block, sizeof block)) > 0)
        content.append(block, got);
    return content;
}

class TransferStreamTest : public ::testing::Test {
protected:
    // Declared before stream, so the directory exists while the stream is built and is destroyed
    // after it.
    TempDir scratch;
    TraceCapture trace;
    TransferStream stream{scratch.path()};
};

// The cases about the stream's own files, run both ways it can make them.
class TransferStreamFiles : public ::testing::TestWithParam<TemporaryMode> {
protected:
    bool named() const { return GetParam() == TemporaryMode::Named; }
    /// Entries a file-held temporary stream adds to its directory.
    std::size_t ownEntries() const { return named() ? 1u : 0u; }

    TempDir scratch;
    TraceCapture trace;
    // Constructed before stream and destroyed after it, so the chosen way of making temporary
    // files holds for the stream's whole life.
    ScopedTemporaryMode mode{GetParam()};
    TransferStream stream{scratch.path()};
};

// Names each instance after its mode instead of an index.
std::string modeName(const ::testing::TestParamInfo<TemporaryMode>& info) {
    return kelmot::test::modeName(info.param);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Ways, TransferStreamFiles,
                         ::testing::Values(TemporaryMode::Unnamed, TemporaryMode::Named), modeName);

TEST_P(TransferStreamFiles, AppendStaysInMemoryUpTo1024BytesAndSpillsBeyond) {
    const std::string content = pattern(1025);
    // 1000 + 24 = 1024 bytes stay in memory with no file; the 1025th byte moves everything into a
    // temporary file.
    ASSERT_TRUE(stream.append(content.data(), 1000));
    ASSERT_TRUE(stream.append(content.data() + 1000, 24));
    EXPECT_FALSE(stream.isFileHeld());
    EXPECT_EQ(stream.size(), 1024);
    EXPECT_EQ(scratch.fileCount(), 0u);

    ASSERT_TRUE(stream.append(content.data() + 1024, 1));
    EXPECT_TRUE(stream.isFileHeld());
    EXPECT_TRUE(stream.isTemporary());
    EXPECT_EQ(stream.size(), 1025);
    EXPECT_EQ(scratch.fileCount(), ownEntries());
    stream.rewind();
    EXPECT_EQ(readAll(stream), content);

    // reset removes the temporary file and returns the stream to empty memory.
    stream.reset();
    EXPECT_EQ(scratch.fileCount(), 0u);
    EXPECT_EQ(stream.size(), 0);
    EXPECT_FALSE(stream.isFileHeld());
}

TEST_P(TransferStreamFiles, SetDataKeeps1024InMemoryAndPutsMoreInAPrivateTempFile) {
    const std::string small = pattern(1024);
    ASSERT_TRUE(stream.setData(small.data(), 1024));
    EXPECT_FALSE(stream.isFileHeld());
    EXPECT_EQ(scratch.fileCount(), 0u);

    const std::string large = pattern(1025, 'A');
    ASSERT_TRUE(stream.setData(large.data(), 1025));
    EXPECT_TRUE(stream.isFileHeld());
    EXPECT_TRUE(stream.isTemporary());
    EXPECT_EQ(stream.size(), 1025);
    EXPECT_EQ(scratch.fileCount(), ownEntries());
    // A named file is temp_ plus six digits in the stream's directory. An unnamed one exists only
    // as a /proc/self/fd/ path to the open descriptor, which can still be opened again.
    const std::string prefix = named() ? scratch.path() + "/temp_" : "/proc/self/fd/";
    ASSERT_EQ(stream.path().rfind(prefix, 0), 0u) << stream.path();
    EXPECT_TRUE(std::regex_match(stream.path().substr(prefix.size()),
                                 std::regex(named() ? "[0-9]{6}" : "[0-9]+")));
    // Readers open the file again by its path.
    std::ifstream reader(stream.path(), std::ios::binary);
    EXPECT_EQ(large, std::string(std::istreambuf_iterator<char>(reader), {}));
    struct stat info;
    ASSERT_EQ(::stat(stream.path().c_str(), &info), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readAll(stream), large);

    // Replacing the content drops the earlier temporary file.
    ASSERT_TRUE(stream.setData(small.data(), 10));
    EXPECT_EQ(scratch.fileCount(), 0u);

    // A null source or a negative length is refused.
    EXPECT_FALSE(stream.setData(nullptr, 5));
    EXPECT_FALSE(stream.setData(small.data(), -1));
}

TEST_F(TransferStreamTest, ReadSomeStopsAtTheEndAndRewindStartsOver) {
    const std::string content = pattern(30);
    char buffer[100];
    // Rewinding an empty stream leaves position and size at zero.
    stream.rewind();
    EXPECT_EQ(stream.readPosition(), 0);
    EXPECT_EQ(stream.size(), 0);

    ASSERT_TRUE(stream.setData(content.data(), 30));
    EXPECT_EQ(stream.readSome(buffer, 100), 30);
    EXPECT_EQ(std::string(buffer, 30), content);
    // At the end, readSome returns 0 rather than an error.
    EXPECT_EQ(stream.readSome(buffer, 100), 0);
    stream.rewind();
    EXPECT_EQ(stream.readSome(buffer, 10), 10);
    EXPECT_EQ(stream.readPosition(), 10);
}

TEST_P(TransferStreamFiles, AppendingToAFileHeldStreamKeepsTheReaderInPlace) {
    const std::string content = pattern(2000);
    // 1500 bytes are file-held from the start. The 100 bytes read set a position that appending
    // 500 bytes must not move.
    ASSERT_TRUE(stream.setData(content.data(), 1500));
    char buffer[100];
    ASSERT_EQ(stream.readSome(buffer, 100), 100);
    ASSERT_TRUE(stream.append(content.data() + 1500, 500));
    EXPECT_EQ(stream.size(), 2000);
    EXPECT_EQ(std::string(buffer, 100) + readAll(stream), content);
}

TEST_F(TransferStreamTest, OpenFileReadsAUsersFileAndNeverDeletesIt) {
    const std::string content = pattern(3000);
    const std::string path = scratch.write("user.bin", content);
    // openFile wraps an existing file that is not temporary, so reset must not delete it.
    ASSERT_TRUE(stream.openFile(path));
    EXPECT_TRUE(stream.isFileHeld());
    EXPECT_FALSE(stream.isTemporary());
    EXPECT_EQ(stream.size(), 3000);
    EXPECT_EQ(readAll(stream), content);
    stream.reset();
    EXPECT_TRUE(std::filesystem::exists(path));

    // A missing file, a directory and an empty path are each refused and leave the stream empty
    // and in memory.
    for (const std::string& bad : {scratch.path("missing"), scratch.path(), std::string()}) {
        EXPECT_FALSE(stream.openFile(bad)) << bad;
        EXPECT_FALSE(stream.isFileHeld());
        EXPECT_EQ(stream.size(), 0);
    }
}

TEST_P(TransferStreamFiles, SaveToWritesEveryByteAndChecksTheCopy) {
    // Zero, lengths on both sides of the 1024-byte boundary, and one that is not a multiple of
    // 512.
    for (std::size_t length : {std::size_t(0), std::size_t(700), std::size_t(1024),
                               std::size_t(1025), std::size_t(512 * 3 + 100)}) {
        const std::string content = pattern(length);
        ASSERT_TRUE(stream.setData(content.data(), static_cast<std::int64_t>(length)));
        char first[7];
        // Reading 7 bytes first moves the reader; for the empty stream, before is 0.
        const std::int32_t before = stream.readSome(first, sizeof first);
        trace.clear();
        const std::string target = scratch.path("saved.out");
        EXPECT_TRUE(stream.saveTo(target)) << length;
        EXPECT_EQ(TempDir::read(target), content) << length;
        char buffer[16];
        // The trace gives the length in hex, so 1636 bytes appear as "664" and 1025 as "401".
        snprintf(buffer, sizeof buffer, "%lx", static_cast<unsigned long>(length));
        EXPECT_NE(trace.out().find(std::string("Compare passed: ") + buffer + " bytes"),
                  std::string::npos)
            << trace.out();
        // The reader carries on where it was.
        EXPECT_EQ(std::string(first, before) + readAll(stream), content) << length;
    }
    stream.reset();
    // Only saved.out remains, so neither the temporary files nor any copy made while saving
    // outlive reset.
    EXPECT_EQ(scratch.fileCount(), 1u) << "only the saved copy is left";
}

TEST_P(TransferStreamFiles, SaveToAnUnwritablePathFails) {
    const std::string content = pattern(2000);
    ASSERT_TRUE(stream.setData(content.data(), 2000));
    // The parent directory does not exist, so opening the target fails.
    EXPECT_FALSE(stream.saveTo(scratch.path("no/such/file")));
    EXPECT_NE(trace.out().find("Error opening file"), std::string::npos);
    EXPECT_EQ(scratch.fileCount(), ownEntries()) << "only the stream's own temporary file";
}

namespace {

// Runs `step` and says whether it ended within a few seconds. A step stuck in opening the
// FIFO `fifo` is released by opening its other end, so the test fails rather than hangs.
bool endsWithoutWaiting(const std::function<bool()>& step, const std::string& fifo, bool& result) {
    // The future from std::async blocks in its destructor, so a stuck step must be released before
    // returning.
    auto running = std::async(std::launch::async, step);
    if (running.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        result = running.get();
        return true;
    }
    // A blocked open for writing waits for a reader, and one for reading waits for a writer;
    // opening each end once without blocking releases either kind.
    for (int flags : {O_RDONLY | O_NONBLOCK, O_WRONLY | O_NONBLOCK}) {
        const int other = ::open(fifo.c_str(), flags);
        if (other >= 0) ::close(other);
    }
    running.wait();
    return false;
}

} // namespace

TEST_F(TransferStreamTest, SaveToRefusesWhatIsNoFileWritesThroughALinkAndReplacesOneWhole) {
    const std::string content = pattern(1500);
    ASSERT_TRUE(stream.setData(content.data(), 1500));
    const std::string victim = scratch.write("victim", "keep me");
    const std::string link = scratch.path("linked.out");
    // The link names an existing file, so a save through it can be checked against that file's
    // content.
    ASSERT_EQ(0, ::symlink(victim.c_str(), link.c_str()));
    const std::string fifo = scratch.path("fifo.out");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::string directory = scratch.path("directory.out");
    std::filesystem::create_directory(directory);
    struct Case {
        std::string name;
        const char* kind;
    } cases[] = {{fifo, "a FIFO"}, {directory, "a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        trace.clear();
        bool saved = true;
        // saved starts as true, so a refusal must actually return false.
        ASSERT_TRUE(endsWithoutWaiting([&] { return stream.saveTo(c.name); }, c.name, saved));
        EXPECT_FALSE(saved);
        EXPECT_NE(std::string::npos,
                  trace.out().find("Refused to write " + c.name + ": it is " + c.kind))
            << trace.out();
    }
    // The refusal leaves the FIFO in place rather than putting a regular file there.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // A link is written through: the file it names gets the copy, the link stays a link.
    EXPECT_TRUE(stream.saveTo(link));
    EXPECT_EQ(content, TempDir::read(victim));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // The old file is longer than the content, so any leftover tail of x bytes would show.
    const std::string regular = scratch.write("regular.out", std::string(5000, 'x'));
    EXPECT_TRUE(stream.saveTo(regular));
    EXPECT_EQ(content, TempDir::read(regular)) << "replaced whole, nothing of the old left";
    // A name containing ".out." would be a copy left beside a target.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".out."))
            << "a temporary copy was left: " << entry.path();
}

TEST_F(TransferStreamTest, OpenFileRefusesAFifoWithoutWaitingForAWriter) {
    const std::string fifo = scratch.path("package.fifo");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    bool opened = true;
    // Opening a FIFO to read can block until a writer appears; a timed-out open counts as a
    // failure.
    ASSERT_TRUE(endsWithoutWaiting([&] { return stream.openFile(fifo); }, fifo, opened));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(stream.isFileHeld());
}

TEST_F(TransferStreamTest, SaveToOntoItsOwnFileKeepsTheContent) {
    const std::string content = pattern(1500);
    const std::string path = scratch.write("own.bin", content);
    ASSERT_TRUE(stream.openFile(path));
    // Source and target are the same file, so its content must survive being saved onto itself.
    EXPECT_TRUE(stream.saveTo(path));
    EXPECT_EQ(TempDir::read(path), content);
}

TEST_F(TransferStreamTest, CompareWithReportsTheFirstDifference) {
    const std::string content = "ABCDEF";
    ASSERT_TRUE(stream.setData(content.data(), 6));
    struct Case {
        const char* what;
        std::string file;
        bool same;
        const char* traceText;
    };
    // Only the stream's six bytes are compared, so extra bytes in the file pass while a shorter
    // file fails on reading. A difference is traced as hex bytes: 'D' is 44 and 'x' is 78.
    const Case cases[] = {
        {"identical", "ABCDEF", true, "Compare passed: 6 bytes"},
        {"longer file", "ABCDEFGHIJ", true, "Compare passed: 6 bytes"},
        {"shorter file", "ABC", false, "Err reading dest"},
        {"differing byte", "ABCxEF", false, "Compare failed: 44 vs 78"},
    };
    for (const Case& c : cases) {
        trace.clear();
        EXPECT_EQ(stream.compareWith(scratch.write("other", c.file)), c.same) << c.what;
        EXPECT_NE(trace.out().find(c.traceText), std::string::npos) << c.what << trace.out();
        EXPECT_NE(trace.out().find("Comparing ram to file"), std::string::npos);
    }
    trace.clear();
    EXPECT_FALSE(stream.compareWith(scratch.path("missing")));
    EXPECT_EQ(trace.out(), "in validate()\nError opening file\n");
}

TEST_F(TransferStreamTest, AFileHeldStreamOfWholeBlocksComparesEqualToItsCopy) {
    const std::string content = pattern(256 * 6);
    ASSERT_TRUE(stream.setData(content.data(), static_cast<std::int64_t>(content.size())));
    EXPECT_TRUE(stream.compareWith(scratch.write("copy", content)));
    // At 1536 bytes the stream is file-held, so both sides are files; 1536 is 0x600, the number
    // traced.
    EXPECT_NE(trace.out().find("Comparing 2 files"), std::string::npos);
    EXPECT_NE(trace.out().find("Compare passed: 600 bytes"), std::string::npos);

    std::string changed = content;
    // The change lies past the first blocks, so the comparison must go on beyond them.
    changed[1000] = '!';
    EXPECT_FALSE(stream.compareWith(scratch.write("copy", changed)));
}

TEST_P(TransferStreamFiles, NoTemporaryFileIsLeftWhenTheDirectoryIsUnusable) {
    const std::string content = pattern(1100);
    // With a missing directory, setData of 1100 bytes fails outright. 1000 appended bytes stay in
    // memory, and the append that would cross 1024 fails and keeps those 1000.
    stream.setDirectory(scratch.path("missing"));
    EXPECT_FALSE(stream.setData(content.data(), 1100));
    ASSERT_TRUE(stream.append(content.data(), 1000));
    EXPECT_FALSE(stream.append(content.data(), 100));
    EXPECT_NE(trace.err().find("failed opening our temp file"), std::string::npos);
    EXPECT_FALSE(stream.isFileHeld());
    EXPECT_EQ(stream.size(), 1000);

    {
        // This stream never calls reset, so its file can only go when it is destroyed.
        TransferStream scoped(scratch.path());
        ASSERT_TRUE(scoped.setData(content.data(), 1100));
        EXPECT_EQ(scratch.fileCount(), ownEntries());
    }
    EXPECT_EQ(scratch.fileCount(), 0u) << "the destructor removes the temporary file";
}

TEST_F(TransferStreamTest, TempNamesAreFreeNamesInTheDirectory) {
    const std::string name = stream.makeTempName();
    const std::string prefix = scratch.path() + "/temp_";
    ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
    EXPECT_TRUE(std::regex_match(name.substr(prefix.size()), std::regex("[0-9]{6}")));
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_P(TransferStreamFiles, AFileThatCannotBeMadeNamesTheDirectoryAndTheReason) {
    const std::string content = pattern(1100);
    const std::string notADirectory = scratch.write("plain", "x");
    struct Case {
        std::string directory;
        int error;
    } cases[] = {{scratch.path("missing"), ENOENT}, {notADirectory, ENOTDIR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        trace.clear();
        // Clears any cause left from earlier, so the next take sees only this one.
        takeFailureCause();
        stream.setDirectory(c.directory);
        // The directory is joined with the strerror text: ENOENT for a missing directory, ENOTDIR
        // when the path is a plain file.
        const std::string expected =
            "Cannot create a temporary file in " + c.directory + ": " + std::strerror(c.error);
        EXPECT_FALSE(stream.setData(content.data(), 1100));
        EXPECT_NE(std::string::npos, trace.err().find(expected + "\n")) << trace.err();
        EXPECT_EQ(expected, takeFailureCause());

        // Received data that must move into a file says the same.
        ASSERT_TRUE(stream.setData(content.data(), 100));
        // The 100 bytes sit in memory; forcing them into a file fails with the same cause, which
        // is handed out once and then cleared.
        EXPECT_FALSE(stream.spillToTemp());
        EXPECT_EQ(expected, takeFailureCause());
        EXPECT_EQ(std::string(), takeFailureCause()) << "taken once";
    }
    EXPECT_EQ(scratch.fileCount(), 1u) << "nothing but the plain file";
}

TEST_P(TransferStreamFiles, ResetGivesBackTheFileItsDescriptorAndItsListing) {
    // Taken beforehand, so each stream must give back its descriptor and, for a named file, its
    // registry entry.
    const std::size_t descriptors = kelmot::test::openDescriptors();
    const std::size_t listed = TempFileRegistry::count();
    const std::string content = pattern(3000);
    {
        TransferStream spilled(scratch.path());
        ASSERT_TRUE(stream.setData(content.data(), 3000));
        // Two 1000-byte appends cross 1024 and spill, the second way a stream gets a temporary
        // file.
        ASSERT_TRUE(spilled.append(content.data(), 1000));
        ASSERT_TRUE(spilled.append(content.data(), 1000));
        EXPECT_EQ(TempFileRegistry::count(), listed + 2 * ownEntries())
            << "a named file is listed for removal by a fatal signal, an unnamed one needs not";
        EXPECT_EQ(scratch.fileCount(), 2 * ownEntries());
    }
    stream.reset();
    EXPECT_EQ(TempFileRegistry::count(), listed);
    EXPECT_EQ(scratch.fileCount(), 0u);
    EXPECT_EQ(kelmot::test::openDescriptors(), descriptors);
}

namespace {

// In a child process: a stream with its payload in a file, one that spilled received data
// into one, and a copy on its way to a file, then `signal`. Ends with 3 when a stream
// could not be filled, and with 0 when the signal did not end it.
void holdFilesAndRaise(const std::string& directory, int signal, bool ignoredAtStart) {
    // Ignoring the signal before the handlers are installed lets the child survive raise and end
    // with 0.
    if (ignoredAtStart) ::signal(signal, SIG_IGN);
    // Installs the handlers that remove the registry's listed files on SIGINT, SIGTERM and SIGHUP,
    // the signals the test below raises.
    TempFileRegistry::removeOnFatalSignals();
    const std::string content = pattern(5000);
    TransferStream sent(directory);
    TransferStream received(directory);
    // _exit skips destructors and exit handlers in the forked child, so no stream destructor
    // removes the files in place of the signal handling.
    if (!sent.setData(content.data(), 5000) || !received.append(content.data(), 1000) ||
        !received.append(content.data(), 1000))
        ::_exit(3);
    ::raise(signal);
    ::_exit(0);
}

} // namespace

TEST_P(TransferStreamFiles, AFatalSignalRemovesTheFilesOfTheLiveStreams) {
    // The default ("fast") death test style forks here, so the child makes its files in
    // this very directory.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // The child dies of the signal itself, so a calling shell sees what happened.
        EXPECT_EXIT(holdFilesAndRaise(scratch.path(), signal, false),
                    ::testing::KilledBySignal(signal), "");
        // The child shared this directory, so any file its streams made would still be here.
        EXPECT_EQ(scratch.fileCount(), 0u) << "a payload file outlived the process";
    }
    // A program started with SIGINT ignored (a background job of a shell) keeps ignoring it.
    EXPECT_EXIT(holdFilesAndRaise(scratch.path(), SIGINT, true), ::testing::ExitedWithCode(0), "");
}
