#pragma once
// The few questions about files that the core asks the system beyond the C library: what
// a name is, whether two names are one file, where a link points, and a rename that
// replaces its target in one step. Errors are errno values on every system.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelmot {

/// What stands under a name.
enum class FileKind { Missing, Regular, Directory, SymbolicLink, Fifo, Device, Socket, Other };

/// What `path` is; a link itself when `followLinks` is false, else what it names. Missing
/// (errno set) when nothing could be found.
FileKind fileKind(const std::string& path, bool followLinks);

/// Whether `path` names the file that `file` has open.
bool isSameFile(const std::string& path, std::FILE* file);

/// The absolute name with every link resolved into `resolved`; false with errno set.
bool resolvePath(const std::string& path, std::string& resolved);

/// The name a symbolic link holds, as written in it (it may be relative to the link's
/// folder, and name nothing); false with errno set.
bool readSymbolicLink(const std::string& path, std::string& target);

/// The permission bits of the file `path` names; false with errno set when there is none.
/// Windows files carry none: false (ENOSYS) there.
bool filePermissions(const std::string& path, unsigned& mode);

/// Sets the permission bits of an open file; true (nothing to do) where files carry none.
bool setFilePermissions(int descriptor, unsigned mode);

/// The process's file creation mask; 0 where there is none.
unsigned creationMask();

/// Makes a rename inside `path`'s folder durable; nothing where the rename already is.
void flushFolderOf(const std::string& path);

/// Which file a name stands for, links followed: two names are one file when both agree.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
};

/// The identity of the file `path` names; false with errno set when there is none.
bool identifyFile(const std::string& path, FileIdentity& identity);

/// Renames `from` over `to`, replacing `to` in one step when it exists; false with errno.
bool renameOver(const std::string& from, const std::string& to);

/// Makes what was written to the open descriptor durable on disk; false with errno.
bool flushToDisk(int descriptor);

/// The system's text for an errno value, safe from any thread.
std::string systemErrorText(int error);

} // namespace kelmot
