#include "platform/TemporaryFiles.h"

#include "platform/TempFileRegistry.h"
#include "platform/Windows_win.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <io.h>

namespace kelmot {
namespace {

constexpr int nameDraws = 1000;

std::atomic<bool> unnamedAllowed{true};

// Readers open a payload file again by its name, through the C library, which never asks
// for delete sharing: a FILE_FLAG_DELETE_ON_CLOSE file could not be opened that way, so
// every scratch file on Windows has a name and stays listed until it is removed.
int createExclusive(const std::string& name) {
    // CREATE_NEW fails on any existing name, links included; FILE_SHARE_DELETE lets the
    // cleanup delete the name while a descriptor is still open.
    HANDLE file = ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE,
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
        ::DeleteFileA(name.c_str());
        errno = EMFILE;
    }
    return descriptor;
}

bool createNamed(const std::function<std::string()>& freshName, TemporaryFile& file) {
    for (int draw = 0; draw < nameDraws; ++draw) {
        const std::string name = freshName();
        TempFileRegistry::SignalHold hold;
        const int descriptor = createExclusive(name);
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

std::string defaultTemporaryDirectory() {
    const char* configured = std::getenv("TMPDIR");
    if (configured && *configured) return configured;
    char folder[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathA(sizeof folder, folder);
    if (length == 0 || length > MAX_PATH) return ".";
    std::string path(folder, length);
    if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

bool createTemporaryFile(const std::string& directory,
                         const std::function<std::string()>& freshName, TemporaryFile& file) {
    (void)directory;
    file = TemporaryFile{};
    return createNamed(freshName, file);
}

bool createSiblingFile(const std::string& path, TemporaryFile& file) {
    file = TemporaryFile{};
    return createNamed([&path] { return path + randomSuffix(); }, file);
}

std::FILE* openTemporaryStream(TemporaryFile& file, const char* mode) {
    std::FILE* stream = file.descriptor >= 0 ? ::_fdopen(file.descriptor, mode) : nullptr;
    if (!stream && file.descriptor >= 0) ::_close(file.descriptor);
    file.descriptor = -1;
    return stream;
}

void removeTemporaryName(TemporaryFile& file) {
    if (!file.named) return;
    TempFileRegistry::SignalHold hold;
    ::DeleteFileA(file.path.c_str());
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
