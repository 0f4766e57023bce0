#include "platform/FileReadBuffer.h"

#include <ios>

namespace kelmot {

FileReadBuffer::~FileReadBuffer() {
    if (file) std::fclose(file);
}

void FileReadBuffer::adopt(std::FILE* opened) {
    if (file) std::fclose(file);
    file = opened;
    readFailed = false;
    setg(nullptr, nullptr, nullptr);
}

FileReadBuffer::int_type FileReadBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!file) return traits_type::eof();
    const std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) {
        readFailed = std::ferror(file) != 0;
        // The reading istream catches this and sets badbit, as it does for a file buffer's
        // read error: a cut-short read must never pass for the end of the file.
        if (readFailed) throw std::ios_base::failure("read error");
        return traits_type::eof();
    }
    setg(block.data(), block.data(), block.data() + got);
    return traits_type::to_int_type(*gptr());
}

} // namespace kelmot
