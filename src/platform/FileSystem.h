#pragma once
// The few questions about files that the core asks the system beyond the C library: what
// a name is, whether two names are one file, where a link points, and a rename that
// replaces its target in one step. Errors are errno values on every system.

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

/// Renames `from` over `to`, replacing `to` in one step when it exists; false with errno.
bool renameOver(const std::string& from, const std::string& to);

/// Makes what was written to the open descriptor durable on disk; false with errno.
bool flushToDisk(int descriptor);

/// The system's text for an errno value, safe from any thread.
std::string systemErrorText(int error);

} // namespace kelmot
