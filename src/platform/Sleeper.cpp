/*
 * Supplies one shared Sleeper, a function-local static built on first use, whose sleepMs blocks
 * the thread only for positive durations.
 */
#include "platform/Sleeper.h"

#include <chrono>
#include <thread>

namespace kelmot {
namespace {

class SystemSleeper : public Sleeper {
public:
    void sleepMs(int milliseconds) override {
        if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace

Sleeper& systemSleeper() {
    static SystemSleeper sleeper;
    return sleeper;
}

} // namespace kelmot
