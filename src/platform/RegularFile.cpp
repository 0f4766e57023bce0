/*
 * Opens a path for binary reading only when fstat finds a regular file. The open uses O_NONBLOCK
 * so that a FIFO cannot stall it, and blocking mode is restored before the descriptor is wrapped
 * in a stdio stream.
 */
#include "platform/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelmot {

std::FILE* openRegularFile(const std::string& path, std::int64_t* size) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat info;
    const int flags = ::fcntl(descriptor, F_GETFL);
    int failure = EINVAL;
    std::FILE* file = nullptr;
    if (::fstat(descriptor, &info) != 0 || flags < 0) {
        failure = errno;
    } else if (S_ISREG(info.st_mode)) {
        if (::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
            file = ::fdopen(descriptor, "rb");
        failure = errno;
    }
    if (!file) {
        ::close(descriptor);
        // Set after close, which could overwrite errno; EINVAL stays for any kind that is not a
        // regular file.
        errno = failure;
        return nullptr;
    }
    if (size) *size = static_cast<std::int64_t>(info.st_size);
    return file;
}

} // namespace kelmot
