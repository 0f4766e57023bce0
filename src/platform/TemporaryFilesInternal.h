#pragma once
// What the temporary files' shared part and each system's half give each other; nothing
// outside the platform layer includes it.

#include <cstdio>
#include <functional>
#include <string>

#include "platform/TemporaryFiles.h"

namespace kelmot {

// Shared.

/// Creates a file under the first name `freshName` gives that is not taken and lists it;
/// false with errno set (EEXIST when every name tried was taken).
bool createNamedTemporary(const std::function<std::string()>& freshName, TemporaryFile& file);
/// Fills in `file` for a descriptor just opened on the new file `name` and lists it. The
/// caller holds a TempFileRegistry::SignalHold from the create to here.
void adoptNamedTemporary(int descriptor, const std::string& name, TemporaryFile& file);

// Each system's half.

/// Makes an unnamed file in `directory` into `file`: 1 made, 0 the directory cannot hold
/// one (the named way may still work), -1 failed with errno set.
int createUnnamedTemporary(const std::string& directory, TemporaryFile& file);
/// Creates `name` for reading and writing, private to the user, failing on any existing
/// name, links included: its descriptor, or -1 with errno set (EEXIST when it is taken).
int createExclusiveTemporary(const std::string& name);
/// A stdio stream that owns `descriptor`; null, with the descriptor closed, when none can
/// be made.
std::FILE* streamOverDescriptor(int descriptor, const char* mode);

} // namespace kelmot
