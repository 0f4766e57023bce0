#pragma once
// Replacing a file's whole content so that a reader, or a process killed in the middle,
// only ever finds the old content or the new one, never a mix.

#include <functional>
#include <string>

namespace kelmot {

/// Moments inside replaceFile at which an observer (a test) can stop the writer.
enum class ReplaceStage {
    HalfWritten,       ///< the temporary file holds the first half of the text
    TemporaryComplete, ///< the temporary file is complete and flushed, not yet renamed
};

/// Who may read the new file: its owner only (sessions hold modem passwords), or everyone
/// who may read its folder (an exported table).
enum class ReplaceAccess { Private, Shared };

using ReplaceObserver = std::function<void(ReplaceStage stage, const std::string& temporary)>;

/// Writes `text` to a new user-only (0600; 0644 when Shared) file beside `path`, listed for the fatal-signal
/// handler while it has a name of its own, flushes it to disk and renames it over `path`.
/// False with the system's reason in `error` when that fails; `path` is untouched then and
/// no temporary file is left.
bool replaceFile(const std::string& path, const std::string& text, std::string& error,
                 const ReplaceObserver& observe = {},
                 ReplaceAccess access = ReplaceAccess::Private);

} // namespace kelmot
