#include "fleet/FleetJobs.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Trace.h"

namespace kelmot {
namespace {

// What the workers share. Taking an item and reporting one have locks of their own: a
// Finished call that writes a report file must not keep the other workers from their next
// gateway.
struct Board {
    std::mutex taking;
    std::size_t next = 0;
    std::vector<bool> started;
    std::mutex reporting;
    std::size_t finished = 0;
};

} // namespace

FleetJobs::FleetJobs(int jobs, std::shared_ptr<const CancelToken> cancel)
    : jobs(std::max(jobs, 1)), cancel(std::move(cancel)) {}

std::vector<bool> FleetJobs::run(std::size_t count, const Work& work,
                                 const Finished& finished) const {
    Board board;
    board.started.assign(count, false);
    const auto takeNext = [&](std::size_t& index) {
        std::lock_guard<std::mutex> hold(board.taking);
        if (board.next >= count || (cancel && cancel->cancelled())) return false;
        index = board.next++;
        board.started[index] = true;
        return true;
    };
    const auto worker = [&]() {
        std::size_t index = 0;
        while (takeNext(index)) {
            work(index);
            std::lock_guard<std::mutex> hold(board.reporting);
            ++board.finished;
            if (finished) finished(index, board.finished);
        }
    };
    // The calling thread is one of the workers, so a system that refuses more threads
    // still gets the run done, one gateway after the other.
    const std::size_t helpers = std::min(static_cast<std::size_t>(jobs), count);
    // Helpers trace where the caller does, each through a sink of its own, so a Finished
    // call that swaps its thread's sink (to print a progress line) leaves the others alone.
    const TraceSink inherited = currentTraceSink();
    const auto helper = [&]() {
        ThreadTraceSink own(inherited);
        worker();
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < helpers; ++i) {
        try {
            pool.emplace_back(helper);
        } catch (const std::system_error&) {
            break;
        }
    }
    worker();
    for (std::thread& thread : pool)
        thread.join();
    return board.started;
}

} // namespace kelmot
