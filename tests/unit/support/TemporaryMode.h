#pragma once
// Which way payload streams make their files while a test runs: unnamed (O_TMPFILE, the
// usual way) or named, as on a file system without unnamed files. Only the named way can
// leave a file behind, so tests about leftovers run in both.

#include <cstddef>
#include <string>

#include "platform/TemporaryFiles.h"

namespace kelmot::test {

enum class TemporaryMode { Unnamed, Named };

inline std::string modeName(TemporaryMode mode) {
    return mode == TemporaryMode::Named ? "Named" : "Unnamed";
}

/// The mode of pass `pass` of a loop that does every case both ways (case pass / 2).
inline TemporaryMode alternatingMode(std::size_t pass) {
    return pass % 2 ? TemporaryMode::Named : TemporaryMode::Unnamed;
}

/// Sets the mode while it lives.
class ScopedTemporaryMode {
public:
    explicit ScopedTemporaryMode(TemporaryMode mode) : previous(unnamedTemporariesAllowed()) {
        setUnnamedTemporariesAllowed(mode == TemporaryMode::Unnamed);
    }
    ~ScopedTemporaryMode() { setUnnamedTemporariesAllowed(previous); }
    ScopedTemporaryMode(const ScopedTemporaryMode&) = delete;
    ScopedTemporaryMode& operator=(const ScopedTemporaryMode&) = delete;

private:
    bool previous;
};

} // namespace kelmot::test
