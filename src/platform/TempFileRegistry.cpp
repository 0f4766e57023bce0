#include "platform/TempFileRegistry.h"

#include <atomic>
#include <cstring>

namespace kelmot {
namespace {

// A slot is claimed (Free -> Filling) by one thread, which writes the name and publishes
// it (Live). Its owner gives it back (Live -> Free); a handler takes it (Live -> Taken)
// for the removal, so a name is never rewritten while the handler reads it.
enum SlotState : int { Free, Filling, Live, Taken };

std::atomic<int> states[TempFileRegistry::Capacity];
char names[TempFileRegistry::Capacity][TempFileRegistry::LongestName + 1];

static_assert(std::atomic<int>::is_always_lock_free,
              "the POSIX signal handler needs lock-free atomics");

} // namespace

int TempFileRegistry::add(const std::string& name) {
    if (name.empty() || name.size() > LongestName || name.find('\0') != std::string::npos)
        return -1;
    for (std::size_t slot = 0; slot < Capacity; ++slot) {
        int expected = Free;
        if (!states[slot].compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        std::memcpy(names[slot], name.c_str(), name.size() + 1);
        states[slot].store(Live, std::memory_order_release);
        return static_cast<int>(slot);
    }
    return -1;
}

void TempFileRegistry::forget(int slot) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= Capacity) return;
    int expected = Live;
    // A handler that has taken the slot frees it itself once its removal is done.
    states[slot].compare_exchange_strong(expected, Free, std::memory_order_release);
}

std::size_t TempFileRegistry::count() {
    std::size_t listed = 0;
    for (const auto& state : states)
        if (state.load(std::memory_order_acquire) == Live) ++listed;
    return listed;
}

void TempFileRegistry::unlinkAll() {
    for (std::size_t slot = 0; slot < Capacity; ++slot) {
        int expected = Live;
        if (!states[slot].compare_exchange_strong(expected, Taken, std::memory_order_acquire))
            continue;
        removeFile(names[slot]);
        states[slot].store(Free, std::memory_order_release);
    }
}

} // namespace kelmot
