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

SaveHook saveHook = nullptr;

void reach(SaveStage stage, const std::string& temporary) {
    if (saveHook) saveHook(stage, temporary);
}

bool writeAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the rename itself durable: without it a power cut shortly after a reported save
// can bring back the previous file.
void syncDirectoryOf(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

void setSaveHook(SaveHook hook) {
    saveHook = hook;
}

std::string render(const KelmotSettings& session) {
    std::ostringstream out;
    XmlWriter writer(out, true, 4);
    writer << session;
    return out.str();
}

bool save(const KelmotSettings& session, const std::string& path, std::string& error) {
    const std::string text = render(session);
    // A fresh unique name each time: a temporary left by a writer that was killed never
    // stands in the way of the next save.
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(temporary.data()); // created 0600: sessions hold modem passwords
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    const std::size_t half = text.size() / 2;
    bool written = writeAll(fd, text.data(), half);
    if (written) {
        reach(SaveStage::HalfWritten, temporary);
        written = writeAll(fd, text.data() + half, text.size() - half) && ::fsync(fd) == 0;
    }
    int savedErrno = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (written) {
        reach(SaveStage::TemporaryComplete, temporary);
        if (::rename(temporary.c_str(), path.c_str()) == 0) {
            syncDirectoryOf(path);
            return true;
        }
        savedErrno = errno;
    }
    ::unlink(temporary.c_str());
    error = std::strerror(savedErrno);
    return false;
}

bool load(const std::string& path, KelmotSettings& session) {
    return XmlReader::readFile(path, session);
}

} // namespace kelmot::SessionFile
