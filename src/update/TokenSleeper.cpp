/*
 * Pauses by waiting on the cancel token; non-positive lengths skip waiting.
 */
#include "update/TokenSleeper.h"

namespace kelmot {

void TokenSleeper::sleepMs(int milliseconds) {
    if (milliseconds > 0) token.waitFor(milliseconds);
}

} // namespace kelmot
