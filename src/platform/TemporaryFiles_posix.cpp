#include "platform/TemporaryFiles.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TempFileRegistry.h"
#include "platform/TemporaryFilesInternal.h"

namespace kelmot {
namespace {

constexpr mode_t privateMode = 0600;

// What a file system (or a kernel older than O_TMPFILE, which takes the flag for
// O_DIRECTORY) answers when it cannot make unnamed files: the named way may still work.
bool refusesUnnamed(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Readers open the stream's file by its path: an unnamed file has one only while /proc is
// mounted, so without it the file is made named instead.
bool reopenable(int descriptor, std::string& path) {
    path = "/proc/self/fd/" + std::to_string(descriptor);
    struct stat own;
    struct stat through;
    return ::fstat(descriptor, &own) == 0 && ::stat(path.c_str(), &through) == 0 &&
           own.st_dev == through.st_dev && own.st_ino == through.st_ino;
}

} // namespace

int createUnnamedTemporary(const std::string& directory, TemporaryFile& file) {
    const int descriptor =
        ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, privateMode);
    if (descriptor < 0) return refusesUnnamed(errno) ? 0 : -1;
    std::string path;
    if (!reopenable(descriptor, path)) {
        ::close(descriptor);
        return 0;
    }
    file.descriptor = descriptor;
    file.path = path;
    file.named = false;
    file.listing = -1;
    return 1;
}

int createExclusiveTemporary(const std::string& name) {
    return ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateMode);
}

std::FILE* streamOverDescriptor(int descriptor, const char* mode) {
    std::FILE* stream = ::fdopen(descriptor, mode);
    if (!stream) ::close(descriptor);
    return stream;
}

std::string defaultTemporaryDirectory() {
    const char* configured = std::getenv("TMPDIR");
    return configured && *configured ? configured : "/tmp";
}

bool createSiblingFile(const std::string& path, TemporaryFile& file) {
    file = TemporaryFile{};
    std::string name = path + ".XXXXXX";
    TempFileRegistry::SignalHold hold;
    const int descriptor = ::mkstemp(name.data()); // created 0600
    if (descriptor < 0) return false;
    adoptNamedTemporary(descriptor, name, file);
    return true;
}

} // namespace kelmot
