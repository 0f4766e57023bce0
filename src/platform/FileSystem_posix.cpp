/*
 * Answers the core's file questions on POSIX systems through stat, lstat, realpath, readlink,
 * rename, fsync and the folder calls, so a failure leaves the errno those calls set. No function
 * keeps state between calls, and the path helpers treat only '/' as a separator. A durable rename
 * takes renameOver, then flushFolderOf on the target so the folder entry reaches the disk.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <dirent.h>
#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kelmot {

FileKind fileKind(const std::string& path, bool followLinks) {
    struct stat info;
    // stat follows links and lstat does not; any failure of either reads as Missing, with errno
    // left as the call set it.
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
    // Given a null buffer, realpath allocates the result itself, so the name has no length limit
    // here; the result must be released with free.
    char* full = ::realpath(path.c_str(), nullptr);
    if (!full) return false;
    resolved = full;
    std::free(full);
    return true;
}

bool readSymbolicLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0) return false;
        // readlink writes no terminating zero and cuts a long name without saying so. A length
        // equal to the buffer size may be such a cut, so the buffer doubles (256, 512, 1024 ...)
        // until the name fits with room to spare.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(length));
            return true;
        }
        buffer.resize(buffer.size() * 2); // the name may have been cut short
    }
}

bool filePermissions(const std::string& path, unsigned& mode) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    // 07777 keeps the permission bits with set-user, set-group and sticky, and drops the file-type
    // bits of st_mode.
    mode = static_cast<unsigned>(info.st_mode & 07777);
    return true;
}

bool setFilePermissions(int descriptor, unsigned mode) {
    return ::fchmod(descriptor, static_cast<mode_t>(mode)) == 0;
}

unsigned creationMask() {
    // Asking umask() means setting it, which races with every thread that creates a file at
    // that moment; the kernel shows it here instead.
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line reads like "Umask:\t0022"; strtoul in base 8 skips the tab after the six-character
    // label. Without /proc or such a line, 022 is returned.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

void flushFolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    // The folder keeps its trailing slash: "/data/k.bin" gives "/data/", "/k.bin" gives "/", and a
    // bare "k.bin" the current folder ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

bool identifyFile(const std::string& path, FileIdentity& identity) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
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

std::string fileNameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool listFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return false;
    // readdir returns null both at the end and on failure, so only errno, cleared here, tells the
    // two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // closedir may change errno, so the reading's result is saved and put back.
    const int failure = errno;
    ::closedir(listing);
    errno = failure;
    return failure == 0;
}

bool makeFolder(const std::string& path, unsigned mode) {
    return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool isFolderSeparator(char c) {
    return c == '/';
}

bool removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

} // namespace kelmot
