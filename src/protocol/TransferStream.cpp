/*
 * Keeps one message payload either in a fixed in-memory array of up to MemoryCapacity bytes or
 * behind a buffered FILE handle, which is a file opened for reading or a temporary file the stream
 * creates and removes itself. setData and append decide where the content lives, and append moves
 * memory content into a temporary file through spillToTemp once it would no longer fit. readSome
 * and rewind share one read position. saveTo, copyFileContent and the compare helpers read the
 * whole content from its first byte under a PositionKeeper, so the reader's place survives them.
 * The fileHeld flag chooses memory or file in every operation, and temporary marks a file that
 * reset must delete.
 */
#include "protocol/TransferStream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "platform/FailureCause.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "platform/TempFileRegistry.h"
#include "platform/Trace.h"

namespace kelmot {
namespace {

constexpr std::int64_t largestSize = TransferStream::LargestSize;
// Bounds how many names makeTempName draws; if every draw names an existing file, it returns the
// last name drawn anyway.
constexpr int nameDraws = 1000;
constexpr std::size_t copyBlock = 512;
constexpr std::size_t compareBlock = 256;
constexpr std::size_t readBufferSize = 64 * 1024;

// Each thread seeds its own generator once from random_device. The range 0..999999 fills the six
// digits of "%06i", so 4217 becomes "004217".
int drawTempNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 999999)(generator);
}

std::string errorText(int error) {
    return systemErrorText(error);
}

bool nameExists(const std::string& name) {
    return fileKind(name, false) != FileKind::Missing;
}

// Puts a file handle back where it was when the scope ends, so saving or comparing a
// stream does not disturb a reader in the middle of it.
class PositionKeeper {
public:
    // If ftell fails it gives -1, and the destructor then leaves the handle where it is.
    explicit PositionKeeper(std::FILE* file) : file(file), saved(std::ftell(file)) {}
    ~PositionKeeper() {
        if (saved >= 0) std::fseek(file, saved, SEEK_SET);
    }
    PositionKeeper(const PositionKeeper&) = delete;
    PositionKeeper& operator=(const PositionKeeper&) = delete;

private:
    std::FILE* file;
    long saved;
};

} // namespace

TransferStream::TransferStream(std::string directory) : tempDirectory(std::move(directory)) {
    reset();
}

TransferStream::~TransferStream() {
    reset();
}

// The constructor and destructor both call this. Only a file the stream made is removed, so a file
// given to openFile is closed but never deleted. The handle is closed before its name is removed.
void TransferStream::reset() {
    std::memset(memory, 0, sizeof memory);
    fileHeld = false;
    if (file) std::fclose(file);
    file = nullptr;
    position = 0;
    memoryLength = 0;
    totalSize = 0;
    if (temporary) removeTemporaryName(tempFile);
    tempFile = TemporaryFile{};
    temporary = false;
    filePath.clear();
}

bool TransferStream::openFile(const std::string& path) {
    reset();
    return openForReading(path);
}

bool TransferStream::openForReading(const std::string& path) {
    // The path is stored before any check, so path() names the requested file even when opening
    // fails.
    filePath = path;
    if (path.empty()) return false;
    // A FIFO (whose open would block until a writer came) is refused without waiting, with
    // everything else that is not a regular file. A size the 32-bit count cannot hold could
    // not be sent either.
    std::int64_t length = 0;
    std::FILE* opened = openRegularFile(path, &length);
    if (!opened) return false;
    if (length > largestSize) {
        std::fclose(opened);
        return false;
    }
    // The engine takes a file 512 bytes at a time; a larger buffer saves a system call
    // for most of those reads when a package of megabytes goes out.
    std::setvbuf(opened, nullptr, _IOFBF, readBufferSize);
    file = opened;
    fileHeld = true;
    // length was checked against LargestSize, so it fits the 32-bit count.
    totalSize = static_cast<std::int32_t>(length);
    // With fileHeld set and memoryLength at zero, readSome reads from the handle.
    memoryLength = 0;
    position = 0;
    return true;
}

std::string TransferStream::makeTempName() const {
    std::string name;
    char number[16];
    for (int draw = 0; draw < nameDraws; ++draw) {
        std::snprintf(number, sizeof number, "%06i", drawTempNumber());
        name = tempDirectory + "/temp_" + number;
        // A name is only a candidate here; createTemporaryFile is handed this generator and
        // decides the file itself.
        if (!nameExists(name)) break;
    }
    return name;
}

std::FILE* TransferStream::createTemporary(TemporaryFile& made) const {
    const auto freshName = [this] { return makeTempName(); };
    if (!createTemporaryFile(tempDirectory, freshName, made)) {
        // errno is taken at once, because tracing may change it.
        const int error = errno;
        const std::string cause =
            "Cannot create a temporary file in " + tempDirectory + ": " + errorText(error);
        traceLine(TraceChannel::Err, cause);
        noteFailureCause(cause);
        return nullptr;
    }
    std::FILE* created = openTemporaryStream(made, "w+b");
    // The name is removed when no stream opens on it, so a failed attempt leaves no file behind.
    if (!created) removeTemporaryName(made);
    return created;
}

// Neither closes an earlier handle nor resets position. Its callers are setData right after reset,
// and spillToTemp while no file is held.
void TransferStream::adoptTemporary(std::FILE* created, const TemporaryFile& made,
                                    std::int32_t size) {
    file = created;
    tempFile = made;
    filePath = made.path;
    fileHeld = true;
    temporary = true;
    totalSize = size;
}

bool TransferStream::setData(const void* bytes, std::int64_t count) {
    if (!bytes || count < 0) return false;
    reset();
    // The boundary is inclusive: 1024 bytes stay in memory, while 1025 go to a temporary file.
    if (count <= MemoryCapacity) {
        std::memcpy(memory, bytes, static_cast<std::size_t>(count));
        memoryLength = totalSize = static_cast<std::int32_t>(count);
        return true;
    }
    if (count > largestSize) return false;

    TemporaryFile made;
    std::FILE* created = createTemporary(made);
    if (!created) return false;
    const auto length = static_cast<std::size_t>(count);
    if (std::fwrite(bytes, 1, length, created) != length || std::fflush(created) != 0) {
        std::fclose(created);
        removeTemporaryName(made);
        return false;
    }
    // Writing leaves the handle at the end. Rewinding makes the first readSome start at byte 0,
    // matching position, which reset set to 0.
    std::rewind(created);
    adoptTemporary(created, made, static_cast<std::int32_t>(count));
    return true;
}

bool TransferStream::append(const void* bytes, std::int64_t count) {
    if (count < 0 || (!bytes && count > 0)) return false;
    if (count == 0) return true;
    // Once the content is file-held, every later append goes to the file, however small. For
    // example, memoryLength 1000 plus 24 bytes stays in memory, while plus 25 spills.
    if (!fileHeld && memoryLength + count <= MemoryCapacity) {
        std::memcpy(memory + memoryLength, bytes, static_cast<std::size_t>(count));
        memoryLength += static_cast<std::int32_t>(count);
        totalSize = memoryLength;
        return true;
    }
    // count is 64-bit, so the sum cannot wrap before it is compared.
    if (totalSize + count > largestSize) return false;
    if (!spillToTemp()) return false;

    const auto length = static_cast<std::size_t>(count);
    std::size_t written = 0;
    {
        // Seeking to the end would otherwise move a reader that is part-way through the content.
        PositionKeeper keeper(file);
        if (std::fseek(file, 0, SEEK_END) == 0) {
            written = std::fwrite(bytes, 1, length, file);
            // Flushing here makes a full disk show up as a short write, not later.
            if (std::fflush(file) != 0) written = 0;
        }
    }
    if (written != length) {
        // The error flag is cleared so later reads and writes on the handle are not refused.
        std::clearerr(file);
        return false;
    }
    // The size grows only after the whole block is written and flushed.
    totalSize += static_cast<std::int32_t>(count);
    return true;
}

std::int32_t TransferStream::readSome(void* destination, std::int32_t count) {
    if (!destination || count <= 0) return 0;
    std::int32_t got = 0;
    if (!fileHeld) {
        // Memory reads are bounded by totalSize - position. For example, with size 10 and position
        // 8, a request for 5 copies 2.
        got = std::min(totalSize - position, count);
        if (got <= 0) return 0;
        std::memcpy(destination, memory + position, static_cast<std::size_t>(got));
    } else if (file) {
        got = static_cast<std::int32_t>(
            std::fread(destination, 1, static_cast<std::size_t>(count), file));
        // A short read without an error is simply the end of the data. An error is logged and
        // cleared, and what was read is still returned.
        if (got < count && std::ferror(file)) {
            traceFormat(TraceChannel::Err, "Stream error was %i\n", std::ferror(file));
            std::clearerr(file);
        }
    }
    // In the file case the handle keeps its own offset; position only mirrors it for readPosition.
    position += got;
    return got;
}

void TransferStream::rewind() {
    if (totalSize <= 0) return;
    position = 0;
    if (fileHeld && file) std::rewind(file);
}

bool TransferStream::spillToTemp() {
    if (fileHeld) return true;
    TemporaryFile made;
    std::FILE* created = createTemporary(made);
    if (!created) {
        traceLine(TraceChannel::Err, "failed opening our temp file");
        return false;
    }
    const auto length = static_cast<std::size_t>(memoryLength);
    if (std::fwrite(memory, 1, length, created) != length || std::fflush(created) != 0) {
        traceLine(TraceChannel::Err, "failed copying data to temp file");
        std::fclose(created);
        removeTemporaryName(made);
        return false;
    }
    adoptTemporary(created, made, memoryLength);
    // The content now lives only in the file; totalSize keeps its value through adoptTemporary.
    memoryLength = 0;
    return true;
}

bool TransferStream::isOwnFile(const std::string& fileName) const {
    return isSameFile(fileName, file);
}

bool TransferStream::copyFileContent(const ContentSink& write) {
    PositionKeeper keeper(file);
    std::fseek(file, 0, SEEK_SET);
    std::uint8_t block[copyBlock];
    // Exactly totalSize bytes are copied from the start, in 512-byte blocks. For example, 1300
    // bytes go as 512, 512 and 276.
    std::int64_t remaining = totalSize;
    while (remaining > 0) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, copyBlock));
        // A short read fails the whole copy rather than saving a truncated file.
        if (std::fread(block, 1, want, file) != want) {
            std::clearerr(file);
            traceLine(TraceChannel::Out, "Failure reading data");
            return false;
        }
        if (!write(reinterpret_cast<const char*>(block), want)) {
            traceLine(TraceChannel::Out, "Failure writing data");
            return false;
        }
        remaining -= static_cast<std::int64_t>(want);
    }
    return true;
}

bool TransferStream::saveTo(const std::string& fileName) {
    // Truncating the stream's own file would destroy the content it is about to copy.
    if (fileHeld && isOwnFile(fileName)) return compareWith(fileName, compareBlock);

    // The one writer judges what is planted under the name (a FIFO that would block, a
    // device, a directory is refused; a link is written through) and replaces the file in
    // one step, so a reader never finds half a copy.
    const ContentSource content = [this](const ContentSink& write, std::string&) {
        // A file-held stream without a handle writes nothing and fails.
        if (fileHeld) return file && copyFileContent(write);
        if (write(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(memoryLength)))
            return true;
        traceLine(TraceChannel::Out, "Failure writing data");
        return false;
    };
    std::string target;
    std::string error;
    if (!replaceTarget(fileName, target, error)) {
        traceLine(TraceChannel::Out, "Refused to write " + fileName + ": " + error);
        return false;
    }
    if (!replaceFile(fileName, content, error, ReplaceAccess::Shared)) {
        traceLine(TraceChannel::Out, "Error opening file");
        return false;
    }
    // The written file is read back and compared, so a save only succeeds when the copy matches.
    return compareWith(fileName, compareBlock);
}

bool TransferStream::compareFileContent(std::FILE* other, std::size_t blockLength) {
    PositionKeeper keeper(file);
    std::fseek(file, 0, SEEK_SET);
    std::vector<std::uint8_t> mine(blockLength);
    std::vector<std::uint8_t> theirs(blockLength);
    // Only totalSize bytes of the other file are read. For example, a 256-byte block and 600 bytes
    // of content compare 256, 256 and 88, and any further bytes in the other file are not
    // examined.
    std::int64_t remaining = totalSize;
    while (remaining > 0) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(remaining, static_cast<std::int64_t>(blockLength)));
        if (std::fread(mine.data(), 1, want, file) != want) {
            std::clearerr(file);
            traceLine(TraceChannel::Out, "Err reading src");
            return false;
        }
        // The other handle is closed by compareWith, so its error state needs no clearing.
        if (std::fread(theirs.data(), 1, want, other) != want) {
            traceLine(TraceChannel::Out, "Err reading dest");
            return false;
        }
        auto differ = std::mismatch(mine.begin(), mine.begin() + want, theirs.begin());
        if (differ.first != mine.begin() + want) {
            // The differing bytes are promoted to int for %x, giving their values in hex.
            traceFormat(TraceChannel::Out, "Compare failed: %x vs %x\n", *differ.first,
                        *differ.second);
            return false;
        }
        remaining -= static_cast<std::int64_t>(want);
    }
    return true;
}

bool TransferStream::compareMemoryContent(std::FILE* other, std::size_t blockLength) {
    std::vector<std::uint8_t> theirs(blockLength);
    std::size_t at = 0;
    const auto length = static_cast<std::size_t>(memoryLength);
    while (at < length) {
        const std::size_t want = std::min(length - at, blockLength);
        if (std::fread(theirs.data(), 1, want, other) != want) {
            traceLine(TraceChannel::Out, "Err reading dest");
            return false;
        }
        // The memory array is compared in place; only the other file's bytes are buffered.
        auto differ = std::mismatch(memory + at, memory + at + want, theirs.begin());
        if (differ.first != memory + at + want) {
            traceFormat(TraceChannel::Out, "Compare failed: %x vs %x\n", *differ.first,
                        *differ.second);
            return false;
        }
        at += want;
    }
    return true;
}

bool TransferStream::compareWith(const std::string& fileName, std::size_t blockLength) {
    // A zero block would make each step's want zero, and the loops would never advance.
    if (blockLength == 0) blockLength = compareBlock;
    traceLine(TraceChannel::Out, "in validate()");
    std::FILE* other = openRegularFile(fileName);
    if (!other) {
        traceLine(TraceChannel::Out, "Error opening file");
        return false;
    }
    bool same;
    if (fileHeld) {
        traceLine(TraceChannel::Out, "\nComparing 2 files ");
        same = file && compareFileContent(other, blockLength);
    } else {
        traceLine(TraceChannel::Out, "\nComparing ram to file");
        same = compareMemoryContent(other, blockLength);
    }
    // The other file is closed on both the matching and the failing path before the result is
    // returned.
    std::fclose(other);
    if (same)
        traceFormat(TraceChannel::Out, "Compare passed: %lx bytes\n",
                    static_cast<unsigned long>(totalSize));
    return same;
}

} // namespace kelmot
