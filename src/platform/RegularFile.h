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

} // namespace kelmot
