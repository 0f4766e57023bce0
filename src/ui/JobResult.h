#pragma once
// What a piece of work run off the GUI thread hands back: its status code and, for a
// failure, why in words. The worker returns it by value; the GUI thread reads it only
// after the worker has been joined, so nothing else carries results between the two.

#include <string>

namespace kelmot {

/// How one job ended.
struct JobResult {
    /// The status of work that ended by an exception instead of returning.
    static constexpr int Aborted = -1;

    int status = 0;    ///< 0 for success, else the work's own status code
    std::string cause; ///< why it failed, in words; empty after a success or a cancel

    bool succeeded() const { return status == 0; }
};

} // namespace kelmot
