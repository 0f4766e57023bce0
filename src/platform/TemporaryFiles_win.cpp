#include "platform/TemporaryFiles.h"

#include "platform/TemporaryFilesInternal.h"
#include "platform/WidePath_win.h"
#include "platform/Windows_win.h"

#include <cerrno>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <io.h>

namespace kelmot {
namespace {

std::string randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    std::string suffix = ".";
    for (int n = 0; n < 6; ++n)
        suffix += letters[pick(generator)];
    return suffix;
}

} // namespace

// Readers open a payload file again by its name, through the C library, which never asks
// for delete sharing: a FILE_FLAG_DELETE_ON_CLOSE file could not be opened that way, so
// every scratch file on Windows has a name and stays listed until it is removed.
int createUnnamedTemporary(const std::string& directory, TemporaryFile& file) {
    (void)directory;
    (void)file;
    return 0;
}

int createExclusiveTemporary(const std::string& name) {
    // CREATE_NEW fails on any existing name, links included; FILE_SHARE_DELETE lets the
    // cleanup delete the name while a descriptor is still open.
    const std::wstring wide = widen(name);
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        errno = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? EEXIST
                : error == ERROR_ACCESS_DENIED                              ? EACCES
                : error == ERROR_PATH_NOT_FOUND                             ? ENOENT
                                                                            : EIO;
        return -1;
    }
    const int descriptor =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (descriptor < 0) {
        ::CloseHandle(file);
        ::DeleteFileW(wide.c_str());
        errno = EMFILE;
    }
    return descriptor;
}

std::FILE* streamOverDescriptor(int descriptor, const char* mode) {
    std::FILE* stream = ::_fdopen(descriptor, mode);
    if (!stream) ::_close(descriptor);
    return stream;
}

std::string defaultTemporaryDirectory() {
    // The wide environment: the narrow one holds the ANSI code page's spelling.
    const wchar_t* configured = ::_wgetenv(L"TMPDIR");
    if (configured && *configured) return narrow(configured);
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return ".";
    std::string path = narrow(std::wstring(folder, length));
    if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

bool createSiblingFile(const std::string& path, TemporaryFile& file) {
    file = TemporaryFile{};
    return createNamedTemporary([&path] { return path + randomSuffix(); }, file);
}

} // namespace kelmot
