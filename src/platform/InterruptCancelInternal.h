#pragma once
// What the interrupt hold's shared part gives each system's half; nothing outside the
// platform layer includes it.

#include <atomic>

#include "platform/CancelToken.h"

namespace kelmot {
namespace InterruptState {

/// The token a signal (or console event) cancels; null while no hold lives. Lock-free, so
/// a signal handler may use it.
extern std::atomic<CancelToken*> watched;
/// The first signal caught since the hold began, 0 while none came.
extern std::atomic<int> caught;

} // namespace InterruptState
} // namespace kelmot
