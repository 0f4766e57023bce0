#pragma once
// The one writer of every file Kelmot writes (sessions, backups, reports, exported tables,
// saved logs, the settings store, copies of gateway files): whatever stands under the name
// is judged first, and the whole content is replaced so that a reader, or a process killed
// in the middle, only ever finds the old content or the new one, never a mix.
//
// - A FIFO, a device, a socket or a directory is refused with the reason ("it is a FIFO"):
//   writing would block, feed a device, or fail half-way.
// - A symbolic link is written through: the file it names (following a chain of links, and
//   also when that file does not exist yet) is replaced, and the link stays a link, as
//   editors and dotfile managers keep it.
// - The new content goes to a temporary file beside the target, is flushed to disk and
//   renamed over the target in one step.
// - An existing file keeps its mode; a file that holds a secret is made user-only (0600)
//   whatever it had. A new file is 0600 when it holds a secret, else 0644 less the umask.

#include <cstddef>
#include <functional>
#include <string>

namespace kelmot {

/// Moments inside replaceFile at which an observer (a test) can stop the writer.
enum class ReplaceStage {
    HalfWritten,       ///< the temporary file holds the first half of the text
    TemporaryComplete, ///< the temporary file is complete and flushed, not yet renamed
};

/// What the content is to its readers: Private holds a secret (a session's modem passwords,
/// the settings store's FTP password), so the file is always made 0600; Shared holds none,
/// so an existing file keeps its mode and a new one is readable by everyone.
enum class ReplaceAccess { Private, Shared };

using ReplaceObserver = std::function<void(ReplaceStage stage, const std::string& temporary)>;

/// Takes one piece of the content; false when it could not be written.
using ContentSink = std::function<bool(const char* data, std::size_t size)>;
/// Hands the whole content to `write` piece by piece; false (with the reason in `error`, or
/// an empty `error` when a write failed) when it cannot.
using ContentSource = std::function<bool(const ContentSink& write, std::string& error)>;

/// Replaces the file `path` names with `text` as described above. False with the reason in
/// `error` when that fails; the file is untouched then and no temporary file is left.
bool replaceFile(const std::string& path, const std::string& text, std::string& error,
                 const ReplaceObserver& observe = {},
                 ReplaceAccess access = ReplaceAccess::Private);

/// The same for content too large to hold at once: `content` streams it into the temporary
/// file. `observe` hears of TemporaryComplete only.
bool replaceFile(const std::string& path, const ContentSource& content, std::string& error,
                 ReplaceAccess access, const ReplaceObserver& observe = {});

/// Where a write of `path` lands: `path` itself, or the last name of its chain of symbolic
/// links. False with the reason in `error` when that is something the writer refuses (a
/// FIFO, a device, a socket, a directory) or the chain cannot be followed.
bool replaceTarget(const std::string& path, std::string& target, std::string& error);

/// Whether writing `a` and writing (or reading) `b` would touch the same file: the same
/// device and inode when both exist, else the same absolute name once links are followed.
bool isSameWriteTarget(const std::string& a, const std::string& b);

} // namespace kelmot
