#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TempFileRegistry.h"

namespace kelmot {
namespace {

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

std::string reason(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace

bool replaceFile(const std::string& path, const std::string& text, std::string& error,
                 const ReplaceObserver& observe, ReplaceAccess access) {
    const auto reach = [&](ReplaceStage stage, const std::string& temporary) {
        if (observe) observe(stage, temporary);
    };
    // A fresh unique name each time: a temporary left by a writer that was killed never
    // stands in the way of the next save.
    std::string temporary = path + ".XXXXXX";
    int fd = -1;
    int listed = -1;
    {
        // Listed for the fatal-signal handler at once: the text may hold modem passwords,
        // and Ctrl-C in the middle of a save must not leave them in a stray file.
        TempFileRegistry::SignalHold hold;
        fd = ::mkstemp(temporary.data()); // created 0600
        if (fd >= 0) listed = TempFileRegistry::add(temporary);
    }
    if (fd < 0) {
        error = reason(errno);
        return false;
    }
    const std::size_t half = text.size() / 2;
    bool written = (access == ReplaceAccess::Private || ::fchmod(fd, 0644) == 0) &&
                   writeAll(fd, text.data(), half);
    if (written) {
        reach(ReplaceStage::HalfWritten, temporary);
        written = writeAll(fd, text.data() + half, text.size() - half) && ::fsync(fd) == 0;
    }
    int savedErrno = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (written) {
        reach(ReplaceStage::TemporaryComplete, temporary);
        TempFileRegistry::SignalHold hold;
        if (::rename(temporary.c_str(), path.c_str()) == 0) {
            TempFileRegistry::forget(listed);
            syncDirectoryOf(path);
            return true;
        }
        savedErrno = errno;
    }
    TempFileRegistry::SignalHold hold;
    ::unlink(temporary.c_str());
    TempFileRegistry::forget(listed);
    error = reason(savedErrno);
    return false;
}

} // namespace kelmot
