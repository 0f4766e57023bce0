#include "platform/FileSystem.h"

#include <cerrno>

namespace kelmot {

bool makeFolders(const std::string& path, unsigned mode) {
    // Each folder above in turn. A drive ("C:") or a share's name, which cannot be made,
    // simply fails here, and the last step tells whether the whole path is there.
    for (std::string::size_type at = 1; at < path.size(); ++at) {
        if (!isFolderSeparator(path[at])) continue;
        const std::string above = path.substr(0, at);
        if (above.back() != ':' && !isFolderSeparator(above.back()) &&
            fileKind(above, true) == FileKind::Missing)
            makeFolder(above, mode);
    }
    if (fileKind(path, true) == FileKind::Directory) return true;
    if (makeFolder(path, mode)) return true;
    // Another process may have made it in the meantime.
    const int failure = errno;
    if (fileKind(path, true) == FileKind::Directory) return true;
    errno = failure;
    return false;
}

} // namespace kelmot
