#include "model/CsvFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmot::CsvFile {
namespace {

bool writeAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string render(const std::vector<Row>& rows) {
    std::string text;
    for (const Row& row : rows) {
        for (std::size_t n = 0; n < row.size(); ++n)
            text += (n == 0 ? "" : ",") + field(row[n]);
        text += "\r\n";
    }
    return text;
}

bool write(const std::string& path, const std::vector<Row>& rows, std::string& error) {
    const std::string text = render(rows);
    // A unique temporary in the same directory, so the rename never crosses file systems
    // and a reader never sees half a table.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; an export is meant to be read by others.
    bool written =
        ::fchmod(fd, 0644) == 0 && writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    int savedErrno = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    if (written) savedErrno = errno;
    ::unlink(temporary.c_str());
    error = std::strerror(savedErrno);
    return false;
}

} // namespace kelmot::CsvFile
