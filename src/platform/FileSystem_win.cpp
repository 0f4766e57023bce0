/*
 * Answers the same file questions on Windows through the wide Win32 calls, widening each UTF-8
 * path and narrowing names that come back. errnoFor turns a failed call's GetLastError into an
 * errno, read before any CloseHandle could replace it. Questions about one file go through a
 * handle from openForQuestions, which also opens folders and shares with everyone; every such
 * handle is closed before returning. Permission bits, the creation mask and folder flushing have
 * nothing to act on here.
 */
#include "platform/FileSystem.h"

#include "platform/WidePath_win.h"
#include "platform/Windows_win.h"

#include <cerrno>
#include <cstring>

#include <io.h>

namespace kelmot {
namespace {

// Win32 error numbers of the file calls as the errno values the core reports.
int errnoFor(DWORD error) {
    // Every code not listed becomes EIO, so callers can tell apart only these cases.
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
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

bool fileIdentity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    // The invalid-handle test comes first, so a failed open never reaches
    // GetFileInformationByHandle and the open's own error stays the last error.
    return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info) != 0;
}

// A handle that only asks about the file (folders too), never keeping others out.
HANDLE openForQuestions(const std::string& path) {
    // Access 0 asks for attributes only; FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open
    // a folder.
    return ::CreateFileW(widen(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

FileKind fileKind(const std::string& path, bool followLinks) {
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = errnoFor(::GetLastError());
        return FileKind::Missing;
    }
    // The reparse test precedes the folder test, so a linked folder reads as a link when links are
    // not followed. Fifo, Socket and Other never come from this side.
    if (!followLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return FileKind::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Device;
    return FileKind::Regular;
}

bool isSameFile(const std::string& path, std::FILE* file) {
    if (!file) return false;
    HANDLE other = openForQuestions(path);
    BY_HANDLE_FILE_INFORMATION target;
    BY_HANDLE_FILE_INFORMATION own;
    // Two names are one file when the volume serial and both halves of the file index agree.
    const bool same =
        fileIdentity(other, target) &&
        fileIdentity(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))), own) &&
        target.dwVolumeSerialNumber == own.dwVolumeSerialNumber &&
        target.nFileIndexHigh == own.nFileIndexHigh && target.nFileIndexLow == own.nFileIndexLow;
    if (other != INVALID_HANDLE_VALUE) ::CloseHandle(other);
    return same;
}

bool resolvePath(const std::string& path, std::string& resolved) {
    HANDLE file = openForQuestions(path);
    if (file == INVALID_HANDLE_VALUE) {
        errno = errnoFor(::GetLastError());
        return false;
    }
    wchar_t full[MAX_PATH * 4];
    const DWORD capacity = sizeof full / sizeof full[0];
    const DWORD length = ::GetFinalPathNameByHandleW(file, full, capacity, FILE_NAME_NORMALIZED);
    // Read before CloseHandle, which may replace the last error.
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    // When the name does not fit, GetFinalPathNameByHandleW returns the size it needs, which is
    // larger than the buffer; length >= capacity turns that into a failure instead of a cut name.
    if (length == 0 || length >= capacity) {
        errno = errnoFor(error);
        return false;
    }
    resolved = narrow(std::wstring(full, length));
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
    HANDLE file = openForQuestions(path);
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = fileIdentity(file, info);
    if (!known) errno = errnoFor(::GetLastError());
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    if (!known) return false;
    identity.device = info.dwVolumeSerialNumber;
    // The two 32-bit halves make one 64-bit index: high 1 and low 2 give 0x100000002.
    identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool renameOver(const std::string& from, const std::string& to) {
    // rename() refuses an existing target on Windows; this replaces it in one step and
    // returns only once the move is on disk.
    if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    errno = errnoFor(::GetLastError());
    return false;
}

bool flushToDisk(int descriptor) {
    // _commit flushes the file behind a C runtime descriptor to disk.
    return ::_commit(descriptor) == 0;
}

std::string systemErrorText(int error) {
    // Zeroed first, so the buffer holds a terminated string whatever strerror_s writes.
    char buffer[128] = {};
    ::strerror_s(buffer, sizeof buffer, error);
    return buffer;
}

std::string fileNameOf(const std::string& path) {
    std::string::size_type start = path.find_last_of("\\/");
    if (start != std::string::npos) return path.substr(start + 1);
    // "C:k.bin" is k.bin in the drive's current folder.
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // "C:" alone gives ""; a name that is not a letter followed by a colon comes back whole.
    return drive ? path.substr(2) : path;
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    // No separator is added after one already there or after a drive's colon: "C:" with "k.bin"
    // gives "C:k.bin", and "C:\images" gives "C:\images\k.bin".
    return isSeparator(last) || last == ':' ? folder + name : folder + "\\" + name;
}

bool listFolder(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    // An empty folder would make the pattern a bare "*", which lists the current folder, so it is
    // refused with ENOENT.
    if (folder.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string pattern = pathInFolder(folder, "*");
    WIN32_FIND_DATAW found;
    HANDLE listing = ::FindFirstFileW(widen(pattern).c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // An empty drive holds not even "." and "..".
        if (error == ERROR_FILE_NOT_FOUND && fileKind(folder, true) == FileKind::Directory)
            return true;
        errno = errnoFor(error);
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrow(name));
    } while (::FindNextFileW(listing, &found));
    const DWORD error = ::GetLastError();
    ::FindClose(listing);
    if (error == ERROR_NO_MORE_FILES) return true;
    errno = errnoFor(error);
    return false;
}

bool makeFolder(const std::string& path, unsigned mode) {
    // Who may enter a folder follows its parent's rights on Windows.
    (void)mode;
    if (::CreateDirectoryW(widen(path).c_str(), nullptr)) return true;
    errno = errnoFor(::GetLastError());
    return false;
}

bool isFolderSeparator(char c) {
    return c == '/' || c == '\\';
}

bool removeFile(const std::string& path) {
    if (::DeleteFileW(widen(path).c_str())) return true;
    errno = errnoFor(::GetLastError());
    return false;
}

} // namespace kelmot
