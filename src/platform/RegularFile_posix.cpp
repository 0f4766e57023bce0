/*
 * The POSIX form of both openers. One helper opens without blocking, keeps the descriptor only for
 * a regular file, clears O_NONBLOCK and wraps the descriptor in a stream. The two public calls
 * differ only in access flags and stream mode.
 */
#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmot {

namespace {

// Opens without waiting (a FIFO's open would block), then keeps the descriptor only when
// it names a regular file.
std::FILE* openChecked(const std::string& path, int access, const char* mode, std::int64_t* size) {
    // The mode 0644 applies only when O_CREAT makes a new file, and the umask still narrows it.
    const int descriptor = ::open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) return nullptr;
    struct stat info;
    const int flags = ::fcntl(descriptor, F_GETFL);
    int failure = EINVAL;
    std::FILE* file = nullptr;
    if (::fstat(descriptor, &info) != 0 || flags < 0) {
        failure = errno;
    } else if (S_ISREG(info.st_mode)) {
        if (::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
            file = ::fdopen(descriptor, mode);
        // failure takes errno whether fcntl or fdopen failed; it reaches the caller only when file
        // stays null.
        failure = errno;
    }
    if (!file) {
        ::close(descriptor);
        errno = failure;
        return nullptr;
    }
    if (size) *size = static_cast<std::int64_t>(info.st_size);
    return file;
}

} // namespace

std::FILE* openRegularFile(const std::string& path, std::int64_t* size) {
    return openChecked(path, O_RDONLY, "rb", size);
}

std::FILE* openRegularFileToAppend(const std::string& path) {
    return openChecked(path, O_WRONLY | O_APPEND | O_CREAT, "a", nullptr);
}

} // namespace kelmot
