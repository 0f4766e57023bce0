#pragma once
// The few questions about files that the core asks the system beyond the C library: what
// a name is, whether two names are one file, where a link points, and a rename that
// replaces its target in one step. Errors are errno values on every system.
//
// Every path here, and everywhere else in the core, is UTF-8: on Windows the calls behind
// these functions are the wide ones, so a folder named in any language can be reached.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

/// The last part of `path` by the system's rules (on Windows a backslash and a drive's
/// colon end a folder too): "k.bin" for "C:\\images\\k.bin"; "" when `path` ends in a
/// separator.
std::string fileNameOf(const std::string& path);

/// `name` inside `folder`, joined with the system's separator (just `name` when `folder` is
/// empty).
std::string pathInFolder(const std::string& folder, const std::string& name);

/// The names `folder` holds, "." and ".." left out, in no particular order; false with
/// errno set when it cannot be listed.
bool listFolder(const std::string& folder, std::vector<std::string>& names);

/// Makes the one folder `path` (its parent must exist) with the permission bits `mode` less
/// the creation mask (none on Windows); false with errno set (EEXIST when the name is taken).
bool makeFolder(const std::string& path, unsigned mode);

/// Where `path`'s folder names part: '/' everywhere, '\\' as well on Windows.
bool isFolderSeparator(char c);

/// Makes the folder `path` with every missing folder above it, each as makeFolder would;
/// true when `path` then is a folder (also when it was one already), else false with errno.
bool makeFolders(const std::string& path, unsigned mode);

/// Deletes the file `path`; false with errno set.
bool removeFile(const std::string& path);

} // namespace kelmot
