/*
 * Every member holds the mutex, so the requested and writing flags change together with the
 * token's cancel.
 */
#include "update/SequenceControl.h"

namespace kelmot {

SequenceControl::Stop SequenceControl::requestStop() {
    std::lock_guard<std::mutex> held(lock);
    requested = true;
    // During a write the token stays live; endWrite() cancels it once the write ends.
    if (writing) return Stop::AfterWrite;
    stopToken.cancel();
    return Stop::AtNextSafePoint;
}

bool SequenceControl::stopRequested() const {
    std::lock_guard<std::mutex> held(lock);
    return requested;
}

bool SequenceControl::beginWrite() {
    std::lock_guard<std::mutex> held(lock);
    if (requested) return false;
    writing = true;
    return true;
}

void SequenceControl::endWrite() {
    std::lock_guard<std::mutex> held(lock);
    writing = false;
    if (requested) stopToken.cancel();
}

} // namespace kelmot
