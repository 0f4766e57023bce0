#pragma once
// Opening a file that outside input names (a session, a package to send) for reading,
// without the surprises of a plain open: a FIFO would block until something wrote to it,
// and a directory or device would read as nothing or without end.

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelmot {

/// Opens `path` for reading in binary mode only when it is a regular file (after
/// following links), never waiting in the open; its size goes to `size` when given. Null,
/// with errno set (EINVAL for anything but a regular file), otherwise.
std::FILE* openRegularFile(const std::string& path, std::int64_t* size = nullptr);

/// Opens `path` for appending text, creating it when missing, under the same rule: only a
/// regular file (after following links), so a log named after a FIFO or a device never
/// blocks or writes into it. Null, with errno set, otherwise.
std::FILE* openRegularFileToAppend(const std::string& path);

} // namespace kelmot
