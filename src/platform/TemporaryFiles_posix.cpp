#include "platform/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/TempFileRegistry.h"

namespace kelmot {
namespace {

constexpr int nameDraws = 1000;
constexpr mode_t privateMode = 0600;

std::atomic<bool> unnamedAllowed{true};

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

// 1: made; 0: the directory cannot hold unnamed files; -1: failed (errno set).
int createUnnamed(const std::string& directory, TemporaryFile& file) {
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

bool createNamed(const std::function<std::string()>& freshName, TemporaryFile& file) {
    for (int draw = 0; draw < nameDraws; ++draw) {
        const std::string name = freshName();
        // Between the create and the listing a fatal signal would leave the file behind.
        TempFileRegistry::SignalHold hold;
        const int descriptor =
            ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateMode);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        file.descriptor = descriptor;
        file.path = name;
        file.named = true;
        file.listing = TempFileRegistry::add(name);
        return true;
    }
    errno = EEXIST;
    return false;
}

} // namespace

std::string defaultTemporaryDirectory() {
    const char* configured = std::getenv("TMPDIR");
    return configured && *configured ? configured : "/tmp";
}

bool createTemporaryFile(const std::string& directory,
                         const std::function<std::string()>& freshName, TemporaryFile& file) {
    file = TemporaryFile{};
    if (unnamedTemporariesAllowed()) {
        const int made = createUnnamed(directory, file);
        if (made != 0) return made > 0;
    }
    return createNamed(freshName, file);
}

bool createSiblingFile(const std::string& path, TemporaryFile& file) {
    file = TemporaryFile{};
    std::string name = path + ".XXXXXX";
    TempFileRegistry::SignalHold hold;
    const int descriptor = ::mkstemp(name.data()); // created 0600
    if (descriptor < 0) return false;
    file.descriptor = descriptor;
    file.path = name;
    file.named = true;
    file.listing = TempFileRegistry::add(name);
    return true;
}

std::FILE* openTemporaryStream(TemporaryFile& file, const char* mode) {
    std::FILE* stream = file.descriptor >= 0 ? ::fdopen(file.descriptor, mode) : nullptr;
    if (!stream && file.descriptor >= 0) ::close(file.descriptor);
    file.descriptor = -1;
    return stream;
}

void removeTemporaryName(TemporaryFile& file) {
    if (!file.named) return;
    TempFileRegistry::SignalHold hold;
    ::unlink(file.path.c_str());
    TempFileRegistry::forget(file.listing);
    file.listing = -1;
    file.named = false;
}

void setUnnamedTemporariesAllowed(bool allowed) {
    unnamedAllowed.store(allowed);
}

bool unnamedTemporariesAllowed() {
    return unnamedAllowed.load();
}

} // namespace kelmot
