#include "platform/ReplaceFile.h"

#include <cerrno>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/TempFileRegistry.h"
#include "platform/TemporaryFiles.h"

namespace kelmot {
namespace {

// As many links as the system itself follows before it calls the chain a loop.
constexpr int longestLinkChain = 40;

constexpr unsigned secretMode = 0600;
constexpr unsigned sharedMode = 0644;
constexpr unsigned permissionBits = 0777;

bool isAbsoluteName(const std::string& name) {
    return !name.empty() &&
           (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
}

// The folder part of a name with its separator ("" for a bare name).
std::string folderOf(const std::string& name) {
    const std::string::size_type separator = name.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

// What a name is, in words, when the writer must not replace it.
const char* refusedKind(FileKind kind) {
    switch (kind) {
    case FileKind::Missing:
    case FileKind::Regular:
    case FileKind::SymbolicLink:
        return nullptr;
    case FileKind::Directory:
        return "a directory";
    case FileKind::Fifo:
        return "a FIFO";
    case FileKind::Device:
        return "a device";
    case FileKind::Socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

// The last name of `path`'s chain of symbolic links, whether or not a file stands under it.
bool followLinks(const std::string& path, std::string& target, std::string& error) {
    target = path;
    for (int hop = 0; fileKind(target, false) == FileKind::SymbolicLink; ++hop) {
        if (hop == longestLinkChain) {
            error = "it is a chain of symbolic links too long to follow";
            return false;
        }
        std::string next;
        if (readSymbolicLink(target, next)) {
            target = isAbsoluteName(next) ? next : folderOf(target) + next;
        } else if (resolvePath(target, next)) {
            target = next; // where links cannot be read one at a time, the system's last word
            break;
        } else {
            error = "it is a symbolic link that cannot be followed: " + systemErrorText(errno);
            return false;
        }
    }
    return true;
}

// A name made absolute with its folder's links resolved, for telling whether two names that
// need not exist yet are one.
std::string absoluteName(const std::string& name) {
    std::string folder = folderOf(name);
    std::string resolved;
    if (!resolvePath(folder.empty() ? "." : folder, resolved)) return name;
    return resolved + "/" + name.substr(folder.size());
}

// Fills the temporary file; `halfway` puts what was written so far on disk and tells the
// observer (a test that stops the writer there finds exactly that much in the file).
using FillTemporary = std::function<bool(const ContentSink& write,
                                         const std::function<void()>& halfway, std::string& error)>;

bool replaceWith(const std::string& path, const FillTemporary& fill, std::string& error,
                 ReplaceAccess access, const ReplaceObserver& observe) {
    std::string target;
    if (!replaceTarget(path, target, error)) return false;

    unsigned mode = secretMode;
    if (access == ReplaceAccess::Shared) {
        unsigned existing = 0;
        mode = filePermissions(target, existing) ? existing & permissionBits
                                                 : sharedMode & ~creationMask();
    }

    // A fresh unique name each time, listed for the fatal-signal handler from the moment it
    // exists: the text may hold passwords, and Ctrl-C in the middle must not leave them in a
    // stray file. Beside the target, so the rename never crosses file systems.
    TemporaryFile made;
    if (!createSiblingFile(target, made)) {
        error = systemErrorText(errno);
        return false;
    }
    const int descriptor = made.descriptor;
    const std::string temporary = made.path;
    std::FILE* stream = openTemporaryStream(made, "wb");
    int failure = stream ? 0 : errno;
    bool written = stream && setFilePermissions(descriptor, mode);
    if (stream && !written) failure = errno;
    std::string reason;
    if (written) {
        const ContentSink sink = [stream](const char* data, std::size_t size) {
            return size == 0 || std::fwrite(data, 1, size, stream) == size;
        };
        const auto halfway = [&] {
            std::fflush(stream);
            if (observe) observe(ReplaceStage::HalfWritten, temporary);
        };
        errno = 0;
        written = fill(sink, halfway, reason);
        if (!written) failure = errno;
    }
    if (written && (std::fflush(stream) != 0 || !flushToDisk(descriptor))) {
        written = false;
        failure = errno;
    }
    if (stream && std::fclose(stream) != 0 && written) {
        written = false;
        failure = errno;
    }
    if (written) {
        if (observe) observe(ReplaceStage::TemporaryComplete, temporary);
        TempFileRegistry::SignalHold hold;
        if (renameOver(temporary, target)) {
            TempFileRegistry::forget(made.listing); // the name is the target's now
            flushFolderOf(target);
            return true;
        }
        failure = errno;
    }
    removeTemporaryName(made);
    error = !reason.empty() ? reason : systemErrorText(failure != 0 ? failure : EIO);
    return false;
}

} // namespace

bool replaceTarget(const std::string& path, std::string& target, std::string& error) {
    if (!followLinks(path, target, error)) return false;
    if (const char* kind = refusedKind(fileKind(target, false))) {
        error = target == path ? std::string("it is ") + kind
                               : "it is a symbolic link to " + target + ", which is " + kind;
        return false;
    }
    return true;
}

bool isSameWriteTarget(const std::string& a, const std::string& b) {
    FileIdentity first;
    FileIdentity second;
    if (identifyFile(a, first) && identifyFile(b, second))
        return first.device == second.device && first.index == second.index;
    std::string finalA;
    std::string finalB;
    std::string ignored;
    if (!followLinks(a, finalA, ignored) || !followLinks(b, finalB, ignored)) return a == b;
    return absoluteName(finalA) == absoluteName(finalB);
}

bool replaceFile(const std::string& path, const std::string& text, std::string& error,
                 const ReplaceObserver& observe, ReplaceAccess access) {
    const auto fill = [&](const ContentSink& write, const std::function<void()>& halfway,
                          std::string&) {
        const std::size_t half = text.size() / 2;
        if (!write(text.data(), half)) return false;
        halfway();
        return write(text.data() + half, text.size() - half);
    };
    return replaceWith(path, fill, error, access, observe);
}

bool replaceFile(const std::string& path, const ContentSource& content, std::string& error,
                 ReplaceAccess access, const ReplaceObserver& observe) {
    const auto fill = [&](const ContentSink& write, const std::function<void()>&,
                          std::string& reason) { return content(write, reason); };
    return replaceWith(path, fill, error, access, observe);
}

} // namespace kelmot
