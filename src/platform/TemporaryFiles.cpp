/*
 * Makes scratch files. createTemporaryFile tries the system half's unnamed file first and falls
 * back to createNamedTemporary, which draws names until one is free, then creates and lists it
 * under a SignalHold. removeTemporaryName unlinks and unlists under the same hold, and
 * openTemporaryStream moves the descriptor into a stream.
 */
#include "platform/TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/TempFileRegistry.h"
#include "platform/TemporaryFilesInternal.h"

namespace kelmot {
namespace {

// A freshName that keeps giving taken names ends after 1000 tries, with errno set to EEXIST.
constexpr int nameDraws = 1000;

std::atomic<bool> unnamedAllowed{true};

} // namespace

bool createNamedTemporary(const std::function<std::string()>& freshName, TemporaryFile& file) {
    for (int draw = 0; draw < nameDraws; ++draw) {
        const std::string name = freshName();
        // Between the create and the listing a fatal signal would leave the file behind.
        TempFileRegistry::SignalHold hold;
        const int descriptor = createExclusiveTemporary(name);
        if (descriptor < 0) {
            // Only a taken name is worth another draw; any other error would fail the same way for
            // every name.
            if (errno == EEXIST) continue;
            return false;
        }
        adoptNamedTemporary(descriptor, name, file);
        return true;
    }
    errno = EEXIST;
    return false;
}

void adoptNamedTemporary(int descriptor, const std::string& name, TemporaryFile& file) {
    file.descriptor = descriptor;
    file.path = name;
    file.named = true;
    file.listing = TempFileRegistry::add(name);
}

bool createTemporaryFile(const std::string& directory,
                         const std::function<std::string()>& freshName, TemporaryFile& file) {
    file = TemporaryFile{};
    if (unnamedTemporariesAllowed()) {
        const int made = createUnnamedTemporary(directory, file);
        // 0 means the directory cannot hold an unnamed file, so the named way runs; 1 and -1 are
        // final.
        if (made != 0) return made > 0;
    }
    return createNamedTemporary(freshName, file);
}

std::FILE* openTemporaryStream(TemporaryFile& file, const char* mode) {
    std::FILE* stream =
        file.descriptor >= 0 ? streamOverDescriptor(file.descriptor, mode) : nullptr;
    // The stream now owns the descriptor, or it was closed; either way the file no longer holds
    // it.
    file.descriptor = -1;
    return stream;
}

void removeTemporaryName(TemporaryFile& file) {
    if (!file.named) return;
    TempFileRegistry::SignalHold hold;
    removeFile(file.path);
    TempFileRegistry::forget(file.listing);
    file.listing = -1;
    file.named = false;
}

void setUnnamedTemporariesAllowed(bool allowed) {
    unnamedAllowed.store(allowed);
}

bool unnamedTemporariesAllowed() {
    return unnamedAllowed.load();
}

} // namespace kelmot
