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

/// Reads the file into `session` (which should be freshly constructed); false when the
/// file cannot be opened or is not a well-formed US-ASCII document.
bool load(const std::string& path, KelmotSettings& session);

} // namespace kelmot::SessionFile
