#pragma once
// What the GUI thread and a running update sequence share: the user's request to stop and
// whether an image is being written right now. A write to flash must never be cut off, so
// a stop asked for during one is held back until the write has ended.

#include <mutex>

#include "platform/CancelToken.h"

namespace kelmot {

/// The stop request of one run of a sequence. Every member is safe from any thread.
class SequenceControl {
public:
    /// When a requested stop takes effect.
    enum class Stop { AtNextSafePoint, AfterWrite };

    /// Asks the sequence to stop. Outside an image write the token fires at once; during
    /// one it fires when the write ends. Later calls change nothing.
    Stop requestStop();
    /// True once a stop was asked for, even while a write still holds it back.
    bool stopRequested() const;
    /// The token the sequence's pauses and reads watch: cancelled once stopping is safe.
    const CancelToken& token() const { return stopToken; }
    bool stopping() const { return stopToken.cancelled(); }

    /// Marks the start of an image write; false, marking nothing, when a stop came first.
    bool beginWrite();
    /// Marks its end; a stop requested meanwhile takes effect now.
    void endWrite();

private:
    mutable std::mutex lock;
    bool requested = false;
    bool writing = false;
    CancelToken stopToken;
};

/// Holds an image write open for its scope; open() tells whether it could begin.
class WriteGuard {
public:
    explicit WriteGuard(SequenceControl* control) : control(control) {}
    ~WriteGuard() {
        if (began) control->endWrite();
    }
    WriteGuard(const WriteGuard&) = delete;
    WriteGuard& operator=(const WriteGuard&) = delete;

    /// Begins the write; false when a stop was requested first. Without a control every
    /// write may begin.
    bool open() {
        began = control && control->beginWrite();
        return !control || began;
    }

private:
    SequenceControl* control;
    bool began = false;
};

} // namespace kelmot
