#pragma once
// Reading and writing whole session files, shared by the window's Open and Save and by
// kelmotctl, so every program writes byte-identical files.

#include <string>

#include "model/KelmotSettings.h"

namespace kelmot::SessionFile {

/// The session as written to a file: indenting writer, line breaks on, indent 4.
std::string render(const KelmotSettings& session);

/// Writes the session to `path` without ever leaving a half-written file: the text goes
/// to a new user-only file beside the target, is flushed to disk and then renamed over
/// the target. On failure the old file is untouched, `error` says why, result false.
bool save(const KelmotSettings& session, const std::string& path, std::string& error);

/// Moments inside `save` at which a test can stop the writer.
enum class SaveStage {
    HalfWritten,       ///< the temporary file holds the first half of the text
    TemporaryComplete, ///< the temporary file is complete and flushed, not yet renamed
};

/// Called by `save` at each stage with the temporary file's path. Only tests install
/// one (to kill the writer there); nullptr, the default, removes it.
using SaveHook = void (*)(SaveStage stage, const std::string& temporaryPath);
void setSaveHook(SaveHook hook);

/// Reads the file into `session` (which should be freshly constructed); false when the
/// file cannot be opened or is not a well-formed US-ASCII document.
bool load(const std::string& path, KelmotSettings& session);
/// As above; on failure `error` says why ("cannot be opened: ..." or the line and column
/// of the first fault with the parser's message, or of a value that is no address or MAC).
bool load(const std::string& path, KelmotSettings& session, std::string& error);

/// How every program says that a session file cannot be read, from `load`'s `error`:
/// "session file PATH: line L, column C: <the parser's message>" (or the reason it cannot
/// be opened). The caller puts its own words before it.
std::string loadFailure(const std::string& path, const std::string& error);

} // namespace kelmot::SessionFile
