/*
 * Keeps one message per thread. Taking it moves it out and clears it, so each cause is reported
 * once.
 */
#include "platform/FailureCause.h"

#include <utility>

namespace kelmot {
namespace {

thread_local std::string cause;

} // namespace

void noteFailureCause(std::string text) {
    cause = std::move(text);
}

std::string takeFailureCause() {
    std::string taken = std::move(cause);
    cause.clear();
    return taken;
}

} // namespace kelmot
