#pragma once
// A stream buffer that reads an open stdio file, so code written for std::istream can read
// a file the platform layer opened (by its UTF-8 name, and only when it is a regular file)
// instead of opening it again with std::ifstream, which takes the ANSI code page on Windows.

#include <array>
#include <cstdio>
#include <streambuf>

namespace kelmot {

/// A read error sets the reading stream's badbit (never eofbit), as std::filebuf's does.
class FileReadBuffer : public std::streambuf {
public:
    FileReadBuffer() = default;
    /// Takes `file` over and closes it when done; null reads as an empty file.
    explicit FileReadBuffer(std::FILE* file) : file(file) {}
    ~FileReadBuffer() override;
    FileReadBuffer(const FileReadBuffer&) = delete;
    FileReadBuffer& operator=(const FileReadBuffer&) = delete;

    /// Closes the file held and takes `opened` over instead.
    void adopt(std::FILE* opened);
    /// Whether a file is open.
    bool isOpen() const { return file != nullptr; }
    /// Whether a read failed (as opposed to reaching the end).
    bool failed() const { return readFailed; }

protected:
    int_type underflow() override;

private:
    std::FILE* file = nullptr;
    bool readFailed = false;
    std::array<char, 8192> block{};
};

} // namespace kelmot
