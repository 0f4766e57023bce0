/*
 * Keeps a folder open by its descriptor and reaches everything below it with the *at() calls
 * relative to that descriptor, one path component at a time and with O_NOFOLLOW, so a symbolic
 * link on the way makes the call fail instead of being followed. Only openTop opens a path by
 * name; folder() then walks down from an open folder and hands back a new ConfinedFolder that owns
 * its own descriptor, and read, write, clear, removeFolder and fileSize each work from such a
 * descriptor. Each object owns one descriptor, closed in the destructor and passed on by a move;
 * `shown` is used only in messages.
 */
#include "ConfinedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace gwemu {
namespace {

// Deeper trees are not the emulator's own: it never makes more than two levels.
constexpr int MaxDepth = 32;

// O_DIRECTORY fails on anything but a directory and O_NOFOLLOW fails when the last component is a
// link, so an openat with these flags yields a real directory or nothing.
constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Splits on '/' and drops empty parts and ".", so "a//./b/" gives {"a", "b"} and a leading slash
// is lost, which reads "/x" as "x"; ".." is kept so that callers can refuse it. `start <= size`
// lets the last, possibly empty, part be looked at before the loop ends.
std::vector<std::string> components(const std::string& relative) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t slash = relative.find('/', start);
        const std::string part =
            relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// AT_SYMLINK_NOFOLLOW makes fstatat describe the link itself rather than what it points at.
bool isLink(int dirFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Why `name` in `dirFd` could not be opened: a link says so, which is what a reader of
// the log wants to find.
std::string whyNot(int dirFd, const std::string& shownPath, const std::string& name, int error) {
    if (isLink(dirFd, name)) return shownPath + " is a symbolic link: refused";
    return shownPath + ": " + std::strerror(error);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}

// Retries after EINTR and carries on after a short write; a write of zero bytes counts as failure
// so the loop cannot spin, and errno is left for the caller to report.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Names of the entries of `dirFd`, without "." and "..".
std::vector<std::string> entries(int dirFd) {
    std::vector<std::string> out;
    // A second descriptor is opened because closedir closes the descriptor given to fdopendir;
    // reading `dirFd` directly would close the caller's own. Sorting gives the names a fixed order
    // whatever readdir returns.
    const int copy = ::openat(dirFd, ".", DirectoryFlags);
    if (copy < 0) return out;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return out;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") out.push_back(name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

ConfinedFolder::ConfinedFolder(int fd, std::string shown) : fd(fd), shown(std::move(shown)) {}

ConfinedFolder::~ConfinedFolder() {
    if (fd >= 0) ::close(fd);
}

ConfinedFolder::ConfinedFolder(ConfinedFolder&& other) noexcept
    : fd(std::exchange(other.fd, -1)), shown(std::move(other.shown)) {}

// The self check keeps a self-move from closing the descriptor it would then keep.
ConfinedFolder& ConfinedFolder::operator=(ConfinedFolder&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
        shown = std::move(other.shown);
    }
    return *this;
}

// The error of create_directories is ignored: when the folder still is not there, the open below
// fails and reports it. Without O_NOFOLLOW the user's own links are followed here.
bool ConfinedFolder::openTop(const std::string& path, ConfinedFolder& out, std::string& error) {
    std::error_code failure;
    std::filesystem::create_directories(path, failure);
    const int opened = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    out = ConfinedFolder(opened, path);
    return true;
}

bool ConfinedFolder::folder(const std::string& relative, bool create, ConfinedFolder& out,
                            std::string& error) const {
    // Starts from a fresh descriptor for this folder, so `out` owns its own and this object's
    // stays open; an empty `relative` yields a second handle on this same folder.
    int current = ::openat(fd, ".", DirectoryFlags);
    std::string currentPath = shown;
    for (const std::string& part : components(relative)) {
        // After a failed open `current` is -1 and the error is already set; the remaining parts
        // are skipped.
        if (current < 0) break;
        // ".." is refused rather than resolved, so the walk can never climb above this folder.
        if (part == "..") {
            ::close(current);
            error = joined(currentPath, part) + ": leaves " + shown + ": refused";
            return false;
        }
        // EEXIST is accepted; if the existing name is a link, the openat below fails under
        // O_NOFOLLOW and whyNot reports the link.
        if (create && ::mkdirat(current, part.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot create " + joined(currentPath, part) + ": " + std::strerror(errno);
            ::close(current);
            return false;
        }
        const int next = ::openat(current, part.c_str(), DirectoryFlags);
        if (next < 0) error = whyNot(current, joined(currentPath, part), part, errno);
        ::close(current);
        current = next;
        currentPath = joined(currentPath, part);
    }
    if (current < 0) {
        // An empty error means the very first openat of "." failed; this tells the two failures
        // apart only when the caller passes `error` empty.
        if (error.empty()) error = "cannot open " + shown + ": " + std::strerror(errno);
        return false;
    }
    out = ConfinedFolder(current, currentPath);
    return true;
}

bool ConfinedFolder::read(const std::string& name, std::string& text, bool& found,
                          std::string& error) const {
    found = false;
    text.clear();
    // O_NONBLOCK: a FIFO planted in the folder must not hold the emulator up.
    const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        // A missing file is not a failure: the result is true with `found` false.
        if (errno == ENOENT) return true;
        error = whyNot(fd, joined(shown, name), name, errno);
        return false;
    }
    struct stat info {};
    // fstat on the open descriptor checks the very file that is then read, not a name looked up
    // again.
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        error = joined(shown, name) + " is not a regular file: refused";
        return false;
    }
    char buffer[65536];
    // Reads 64 KiB at a time, retrying after EINTR, until read returns no more.
    for (;;) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    found = true;
    return true;
}

bool ConfinedFolder::write(const std::string& name, const std::string& text,
                           std::string& error) const {
    struct stat info {};
    // A missing name passes (fstatat fails); an existing one must be a regular file.
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
        error = joined(shown, name) + (S_ISLNK(info.st_mode) ? " is a symbolic link: refused"
                                                             : " is not a regular file: refused");
        return false;
    }
    // O_TRUNC empties a "name.new" left from an earlier attempt; O_NOFOLLOW refuses a link at that
    // name.
    const std::string temporary = name + ".new";
    const int file =
        ::openat(fd, temporary.c_str(),
                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0) {
        error = whyNot(fd, joined(shown, temporary), temporary, errno);
        return false;
    }
    if (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(file);
        error = joined(shown, temporary) + " is not a regular file: refused";
        return false;
    }
    const bool written = writeAll(file, text);
    // errno is saved before close() can change it.
    const int writeErrno = errno;
    if (::close(file) != 0 || !written) {
        error = "cannot write " + joined(shown, temporary) + ": " + std::strerror(writeErrno);
        return false;
    }
    // rename() replaces the name itself, never what a link there would point at.
    if (::renameat(fd, temporary.c_str(), fd, name.c_str()) != 0) {
        error = "cannot rename " + joined(shown, temporary) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ConfinedFolder::clearBelow(int dirFd, const std::string& shownDir, int depth,
                                std::string& error) const {
    // Stops at MaxDepth levels so the recursion, and the descriptors it holds open at once, stay
    // bounded.
    if (depth > MaxDepth) {
        error = shownDir + " is nested too deeply: left as it is";
        return false;
    }
    bool ok = true;
    for (const std::string& name : entries(dirFd)) {
        struct stat info {};
        // An entry that vanished since it was listed is skipped.
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            const int child = ::openat(dirFd, name.c_str(), DirectoryFlags);
            if (child < 0) {
                error = whyNot(dirFd, joined(shownDir, name), name, errno);
                ok = false;
                continue;
            }
            // clearBelow comes first in the && so it runs even after an earlier failure; `error`
            // keeps the latest message.
            ok = clearBelow(child, joined(shownDir, name), depth + 1, error) && ok;
            ::close(child);
            // A failed removal is reported only when the contents were cleared, so an earlier,
            // more telling message is not overwritten.
            if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && ok) {
                error = "cannot remove " + joined(shownDir, name) + ": " + std::strerror(errno);
                ok = false;
            }
            continue;
        }
        // A link (to whatever it points at) goes as a name; its target stays.
        if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
            error = "cannot remove " + joined(shownDir, name) + ": " + std::strerror(errno);
            ok = false;
        }
    }
    return ok;
}

bool ConfinedFolder::clear(std::string& error) const {
    return clearBelow(fd, shown, 0, error);
}

bool ConfinedFolder::removeFolder(const std::string& name, std::string& error) const {
    ConfinedFolder inner;
    // The contents are cleared through folder(), which refuses a link, before the emptied folder
    // itself is removed.
    if (!folder(name, false, inner, error) || !inner.clear(error)) return false;
    if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
        error = "cannot remove " + joined(shown, name) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Splits off the last component and walks the rest through folder(), so a link on the way fails;
// "/ramdisk/k.bin" gives folder "ramdisk" and name "k.bin". A last part of ".." is refused here
// because folder() never sees it.
bool ConfinedFolder::fileSize(const std::string& relative, long long& size) const {
    std::vector<std::string> parts = components(relative);
    if (parts.empty()) return false;
    const std::string name = parts.back();
    parts.pop_back();
    std::string folderPath;
    for (const std::string& part : parts)
        folderPath += (folderPath.empty() ? "" : "/") + part;
    ConfinedFolder holder;
    std::string ignored;
    if (!folder(folderPath, false, holder, ignored) || name == "..") return false;
    struct stat info {};
    if (::fstatat(holder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    size = static_cast<long long>(info.st_size);
    return true;
}

std::vector<std::string> ConfinedFolder::names() const {
    return entries(fd);
}

} // namespace gwemu
