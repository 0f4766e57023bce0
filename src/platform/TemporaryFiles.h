#pragma once
// Scratch files for payloads: where they go by default and how they are made. A file is
// made unnamed (O_TMPFILE) where the file system allows it, so nothing of it is left on
// disk however the process ends; elsewhere it gets a fresh name that stays listed in the
// TempFileRegistry until it is removed.

#include <cstdio>
#include <functional>
#include <string>

namespace kelmot {

/// Where payload files go unless told otherwise: $TMPDIR when it is set and not empty,
/// else /tmp (on Windows the user's temporary folder). Never the working directory, which may be read-only ("/" for a program
/// started from a desktop menu) or shared.
std::string defaultTemporaryDirectory();

/// A private (0600) scratch file open for reading and writing.
struct TemporaryFile {
    int descriptor = -1;
    /// Opens the same file again: its name, or /proc/self/fd/N for an unnamed file.
    std::string path;
    /// Whether the file has a name in the directory (and so must be removed).
    bool named = false;
    /// The file's slot in the TempFileRegistry, -1 when unlisted.
    int listing = -1;
};

/// Makes a file in `directory`: unnamed where the file system allows it (and the file can
/// be opened again through /proc), else created exclusively, never through a link, under
/// the first name `freshName` gives that is not taken. False with errno set when neither
/// can be made; nothing is left behind then.
bool createTemporaryFile(const std::string& directory,
                         const std::function<std::string()>& freshName, TemporaryFile& file);

/// Makes a fresh private file beside `path` (its name plus a unique suffix), so a rename
/// over `path` never crosses file systems; listed in the TempFileRegistry from the moment it
/// exists. False with errno set (and `file` naming nothing) when it cannot be made.
bool createSiblingFile(const std::string& path, TemporaryFile& file);

/// A stdio stream over the file's descriptor, which the stream then owns; null (the
/// descriptor closed, the name left for removeTemporaryName) when none can be made.
std::FILE* openTemporaryStream(TemporaryFile& file, const char* mode);

/// Deletes a named file and takes it off the list; an unnamed one needs nothing. Does not
/// close the descriptor.
void removeTemporaryName(TemporaryFile& file);

/// Whether unnamed files are tried at all (true unless turned off). Tests turn it off to
/// run the named way that file systems without unnamed files get.
void setUnnamedTemporariesAllowed(bool allowed);
bool unnamedTemporariesAllowed();

} // namespace kelmot
