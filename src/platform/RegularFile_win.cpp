/*
 * The Windows form of both openers. CreateFileW opens the path, and the handle is kept only for a
 * disk file that is not a directory. It then becomes a CRT descriptor and a stdio stream, and the
 * reported size comes from GetFileSizeEx.
 */
#include "platform/RegularFile.h"

#include "platform/WidePath_win.h"
#include "platform/Windows_win.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>

namespace kelmot {

namespace {

// A named pipe or a device would block or never end; only a file on a disk is kept.
std::FILE* openChecked(const std::string& path, DWORD access, DWORD disposition, int osFlags,
                       const char* mode, std::int64_t* size) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory open too, so the attribute check below, not this
    // call, is what refuses one.
    HANDLE file = ::CreateFileW(widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, disposition, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Only not-found and access-denied keep their meaning; every other failure reads as EIO.
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                : error == ERROR_ACCESS_DENIED                                 ? EACCES
                                                                               : EIO;
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER length{};
    const bool regular =
        ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileSizeEx(file, &length);
    if (!regular) {
        ::CloseHandle(file);
        errno = EINVAL;
        return nullptr;
    }
    // Once this succeeds the descriptor owns the handle, so a later failure closes the descriptor
    // rather than the handle.
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(file), osFlags | _O_NOINHERIT);
    if (descriptor < 0) {
        ::CloseHandle(file);
        errno = EMFILE;
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(descriptor, mode);
    if (!stream) {
        const int failure = errno;
        ::_close(descriptor);
        errno = failure;
        return nullptr;
    }
    if (size) *size = static_cast<std::int64_t>(length.QuadPart);
    return stream;
}

} // namespace

std::FILE* openRegularFile(const std::string& path, std::int64_t* size) {
    return openChecked(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY | _O_BINARY, "rb", size);
}

std::FILE* openRegularFileToAppend(const std::string& path) {
    // OPEN_ALWAYS creates a missing file, and FILE_APPEND_DATA grants only appending, so every
    // write lands at the end.
    return openChecked(path, FILE_APPEND_DATA, OPEN_ALWAYS, _O_APPEND | _O_TEXT, "a", nullptr);
}

} // namespace kelmot
