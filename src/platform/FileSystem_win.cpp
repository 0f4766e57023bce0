#include "platform/FileSystem.h"

#include "platform/Windows_win.h"

#include <cerrno>
#include <cstring>

#include <io.h>

namespace kelmot {
namespace {

// Win32 error numbers of the file calls as the errno values the core reports.
int errnoFor(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

bool fileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

} // namespace

FileKind fileKind(const std::string& path, bool followLinks) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = errnoFor(::GetLastError());
        return FileKind::Missing;
    }
    if (!followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FileKind::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Device;
    return FileKind::Regular;
}

bool isSameFile(const std::string& path, std::FILE* file) {
    if (!file) return false;
    HANDLE other =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION target;
    BY_HANDLE_FILE_INFORMATION own;
    const bool same =
        fileIdentity(other, target) &&
        fileIdentity(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))), own) &&
        target.dwVolumeSerialNumber == own.dwVolumeSerialNumber &&
        target.nFileIndexHigh == own.nFileIndexHigh && target.nFileIndexLow == own.nFileIndexLow;
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    return same;
}

bool resolvePath(const std::string& path, std::string& resolved) {
    HANDLE file =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errnoFor(::GetLastError());
        return false;
    }
    char full[MAX_PATH * 4];
    const DWORD length = ::GetFinalPathNameByHandleA(file, full, sizeof full, FILE_NAME_NORMALIZED);
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (length == 0 || length >= sizeof full) {
        errno = errnoFor(error);
        return false;
    }
    resolved.assign(full, length);
    // The final name comes in the \\?\ form, which many programs do not take.
    if (resolved.rfind("\\\\?\\", 0) == 0) resolved.erase(0, 4);
    return true;
}

bool readSymbolicLink(const std::string& path, std::string& target) {
    // A reparse point is followed by resolvePath; its stored text is not read here.
    (void)path;
    (void)target;
    errno = EINVAL;
    return false;
}

bool filePermissions(const std::string& path, unsigned& mode) {
    (void)path;
    (void)mode;
    errno = ENOSYS;
    return false;
}

bool setFilePermissions(int descriptor, unsigned mode) {
    // Who may read a file follows its folder's rights on Windows.
    (void)descriptor;
    (void)mode;
    return true;
}

unsigned creationMask() {
    return 0;
}

void flushFolderOf(const std::string& path) {
    // MOVEFILE_WRITE_THROUGH has made the rename durable already.
    (void)path;
}

bool identifyFile(const std::string& path, FileIdentity& identity) {
    HANDLE file =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = fileIdentity(file, info);
    if (!known) errno = errnoFor(::GetLastError());
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!known) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool renameOver(const std::string& from, const std::string& to) {
    // rename() refuses an existing target on Windows; this replaces it in one step and
    // returns only once the move is on disk.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errnoFor(::GetLastError());
    return false;
}

bool flushToDisk(int descriptor) {
    return ::_commit(descriptor) == 0;
}

std::string systemErrorText(int error) {
    char buffer[128] = {};
    ::strerror_s(buffer, sizeof buffer, error);
    return buffer;
}

} // namespace kelmot
