#include "model/SessionFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/XmlReader.h"
#include "model/XmlWriter.h"
#include "platform/TempFileRegistry.h"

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

// Where a save of `path` must land: the file a symbolic link names (so the link stays a
// link, as editors keep it), and only a regular file or a name not yet taken. False with
// the reason in `error` otherwise; nothing is written then.
bool saveTarget(const std::string& path, std::string& target, std::string& error) {
    target = path;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved) {
            error =
                "it is a symbolic link to " +
                std::string(errno == ENOENT ? "a file that does not exist" : std::strerror(errno));
            return false;
        }
        target = resolved;
        std::free(resolved);
    }
    if (::stat(target.c_str(), &info) != 0) return true; // a new file
    if (S_ISREG(info.st_mode)) return true;
    const char* kind = S_ISDIR(info.st_mode)                            ? "a directory"
                       : S_ISFIFO(info.st_mode)                         ? "a FIFO"
                       : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? "a device"
                                                                        : "not a regular file";
    error = std::string("it is ") + kind + ", not a session file";
    return false;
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

bool save(const KelmotSettings& session, const std::string& given, std::string& error) {
    std::string path;
    if (!saveTarget(given, path, error)) return false;
    const std::string text = render(session);
    // A fresh unique name each time: a temporary left by a writer that was killed never
    // stands in the way of the next save.
    std::string temporary = path + ".XXXXXX";
    int fd = -1;
    int listed = -1;
    {
        // Listed for the fatal-signal handler at once: the text holds modem passwords, and
        // Ctrl-C in the middle of a save must not leave them in a stray file.
        TempFileRegistry::SignalHold hold;
        fd = ::mkstemp(temporary.data()); // created 0600: sessions hold modem passwords
        if (fd >= 0) listed = TempFileRegistry::add(temporary);
    }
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
    error = std::strerror(savedErrno);
    return false;
}

bool load(const std::string& path, KelmotSettings& session) {
    return XmlReader::readFile(path, session);
}

bool load(const std::string& path, KelmotSettings& session, std::string& error) {
    const bool ok = XmlReader::readFile(path, session);
    error = ok ? std::string() : XmlReader::lastError();
    return ok;
}

} // namespace kelmot::SessionFile
