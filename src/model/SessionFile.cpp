#include "model/SessionFile.h"

#include <cerrno>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "model/XmlReader.h"
#include "model/XmlWriter.h"

namespace kelmot::SessionFile {
namespace {

bool writeAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string render(const KelmotSettings& session) {
    std::ostringstream out;
    XmlWriter writer(out, true, 4);
    writer << session;
    return out.str();
}

bool save(const KelmotSettings& session, const std::string& path, std::string& error) {
    const std::string text = render(session);
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data()); // created 0600: sessions hold modem passwords
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    bool written = writeAll(fd, text) && ::fsync(fd) == 0;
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

bool load(const std::string& path, KelmotSettings& session) {
    return XmlReader::readFile(path, session);
}

} // namespace kelmot::SessionFile
