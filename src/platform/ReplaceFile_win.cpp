/*
 * The Windows replaceFile for whole text. It writes a sibling temporary file in two halves,
 * telling the observer between them, and flushes it to disk. It then renames the file over the
 * path under a TempFileRegistry hold and removes the temporary name on any failure.
 */
#include "platform/ReplaceFile.h"

#include "platform/FileSystem.h"
#include "platform/TempFileRegistry.h"
#include "platform/TemporaryFiles.h"

#include <cerrno>

#include <io.h>

namespace kelmot {
namespace {

bool writeAll(int fd, const char* data, std::size_t left) {
    while (left > 0) {
        // Pieces are capped at 1 GiB because _write takes an unsigned count and returns an int; a
        // 3 GiB rest goes out as three such pieces.
        const unsigned chunk = left > 0x40000000u ? 0x40000000u : static_cast<unsigned>(left);
        const int n = ::_write(fd, data, chunk);
        // A zero or negative return counts as failure, so a write that makes no progress cannot
        // loop forever.
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool replaceFile(const std::string& path, const std::string& text, std::string& error,
                 const ReplaceObserver& observe, ReplaceAccess access) {
    // Windows files carry no mode bits; who may read the file follows the folder's rights.
    (void)access;
    const auto reach = [&](ReplaceStage stage, const std::string& temporary) {
        if (observe) observe(stage, temporary);
    };
    TemporaryFile made;
    if (!createSiblingFile(path, made)) {
        error = systemErrorText(errno);
        return false;
    }
    const std::string temporary = made.path;
    const std::size_t half = text.size() / 2;
    bool written = writeAll(made.descriptor, text.data(), half);
    if (written) {
        reach(ReplaceStage::HalfWritten, temporary);
        written = writeAll(made.descriptor, text.data() + half, text.size() - half) &&
                  flushToDisk(made.descriptor);
    }
    // errno is saved before _close can change it.
    int savedErrno = errno;
    if (::_close(made.descriptor) != 0 && written) {
        written = false;
        savedErrno = errno;
    }
    if (written) {
        reach(ReplaceStage::TemporaryComplete, temporary);
        TempFileRegistry::SignalHold hold;
        // MOVEFILE_WRITE_THROUGH makes the rename itself durable before it returns.
        if (renameOver(temporary, path)) {
            // After the rename the temporary name belongs to the target, so it leaves the list
            // instead of being removed.
            TempFileRegistry::forget(made.listing);
            return true;
        }
        savedErrno = errno;
    }
    removeTemporaryName(made);
    error = systemErrorText(savedErrno);
    return false;
}

} // namespace kelmot
