#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmot {

FileKind fileKind(const std::string& path, bool followLinks) {
    struct stat info;
    if ((followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return FileKind::Missing;
    const mode_t mode = info.st_mode;
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::SymbolicLink;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

bool isSameFile(const std::string& path, std::FILE* file) {
    struct stat target;
    struct stat own;
    return file && ::stat(path.c_str(), &target) == 0 && ::fstat(::fileno(file), &own) == 0 &&
           target.st_dev == own.st_dev && target.st_ino == own.st_ino;
}

bool resolvePath(const std::string& path, std::string& resolved) {
    char* full = ::realpath(path.c_str(), nullptr);
    if (!full) return false;
    resolved = full;
    std::free(full);
    return true;
}

bool renameOver(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool flushToDisk(int descriptor) {
    return ::fsync(descriptor) == 0;
}

std::string systemErrorText(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);
}

} // namespace kelmot
