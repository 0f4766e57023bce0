#pragma once
// The payload of one protocol message: up to 1024 bytes in memory, beyond that (or when
// read from disk) in a file read and written through a buffered handle. The stream's own
// files are unnamed where the file system allows it, so a killed process leaves none.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ReplaceFile.h"
#include "platform/TemporaryFiles.h"

namespace kelmot {

class TransferStream {
public:
    /// Largest content kept in memory.
    static constexpr std::int32_t MemoryCapacity = 1024;
    /// Largest content a stream holds: its size travels as a signed 32-bit count.
    static constexpr std::int64_t LargestSize = 0x7FFFFFFF;

    /// An empty memory-held stream that makes its temporary files in `directory`.
    explicit TransferStream(std::string directory = defaultTemporaryDirectory());
    /// Resets the stream, so a temporary file never outlives it.
    ~TransferStream();
    TransferStream(const TransferStream&) = delete;
    TransferStream& operator=(const TransferStream&) = delete;

    /// Empties the stream: closes its file and deletes it when the stream made it.
    void reset();
    /// Empties the stream, then reads the file at `path` (never deleted by the stream);
    /// false when it cannot be opened or sized.
    bool openFile(const std::string& path);
    /// Replaces the content with `count` bytes, in a temporary file beyond 1024.
    bool setData(const void* bytes, std::int64_t count);
    /// Adds bytes after the content, moving it into a temporary file when memory is full.
    bool append(const void* bytes, std::int64_t count);
    /// Reads up to `count` bytes from the read position; returns how many were read.
    std::int32_t readSome(void* destination, std::int32_t count);
    /// Back to the first byte; an empty stream is left as it is.
    void rewind();
    /// Moves memory content into a new temporary file; true when the stream is file-held.
    /// A file that cannot be made writes "Cannot create a temporary file in DIR: REASON"
    /// to standard error and leaves it as this thread's failure cause.
    bool spillToTemp();
    /// Writes the whole content to `fileName` and checks the copy.
    bool saveTo(const std::string& fileName);
    /// Compares the content with the start of `fileName`, `blockLength` bytes at a time.
    bool compareWith(const std::string& fileName, std::size_t blockLength = 256);
    /// A "temp_" + six digits name in the directory that names no existing file.
    std::string makeTempName() const;

    std::int32_t size() const { return totalSize; }
    /// The file's path: the name given to openFile, or where the stream's own temporary
    /// file opens again (its name, or /proc/self/fd/N when it has none).
    const std::string& path() const { return filePath; }
    std::int32_t readPosition() const { return position; }
    bool isFileHeld() const { return fileHeld; }
    bool isTemporary() const { return temporary; }

    /// Where temporary files are made ($TMPDIR, else /tmp, unless set).
    void setDirectory(const std::string& directory) { tempDirectory = directory; }
    const std::string& directory() const { return tempDirectory; }

private:
    bool openForReading(const std::string& path);
    std::FILE* createTemporary(TemporaryFile& made) const;
    void adoptTemporary(std::FILE* created, const TemporaryFile& made, std::int32_t size);
    bool compareFileContent(std::FILE* other, std::size_t blockLength);
    bool compareMemoryContent(std::FILE* other, std::size_t blockLength);
    bool copyFileContent(const ContentSink& write);
    bool isOwnFile(const std::string& fileName) const;

    std::uint8_t memory[MemoryCapacity];
    bool fileHeld = false;
    bool temporary = false;
    std::FILE* file = nullptr;
    std::string filePath;
    TemporaryFile tempFile; ///< the stream's own file while `temporary` is set
    std::string tempDirectory;
    std::int32_t memoryLength = 0;
    std::int32_t position = 0;
    std::int32_t totalSize = 0;
};

} // namespace kelmot
