// The fleet runs' worker pool: order, overlap, serialized reports, cancel and traces. Every
// wait is bounded and every check reads what happened, never how long it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet/FleetJobs.h"
#include "platform/Trace.h"

using namespace kelmot;

namespace {

// Upper bound for every wait in these tests. A wait that reaches it counts as a failed check
// instead of hanging the run.
constexpr auto patience = std::chrono::seconds(20);

// Items that wait for each other: each waits until `count` of them have arrived, which
// can happen only if that many run at the same time.
class Meeting {
public:
    // expected is the number of arrivals that releases every waiter.
    explicit Meeting(std::size_t count) : expected(count) {}

    // Counts this arrival and wakes the other waiters so they recheck, then waits until expected
    // arrivals have happened. It returns false when patience runs out first. With count 4 but only
    // three items running at once, all three time out.
    bool arriveAndWait() {
        std::unique_lock<std::mutex> hold(lock);
        ++arrived;
        changed.notify_all();
        return changed.wait_for(hold, patience, [this] { return arrived >= expected; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::size_t arrived = 0;
    std::size_t expected;
};

// Shared by all the Finished calls of one run. finishedOrder and counts are guarded by lock.
// inside and overlapped catch two Finished calls running at once, without relying on that lock.
struct Record {
    std::mutex lock;
    std::vector<std::size_t> finishedOrder;
    std::vector<std::size_t> counts;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
};

// Returns a Finished callback that records each (index, count) pair. If inside was already
// non-zero on entry, another call was in progress, so overlapped is set. The record is captured by
// reference and must outlive the run.
FleetJobs::Finished recording(Record& record) {
    return [&record](std::size_t index, std::size_t count) {
        if (record.inside.fetch_add(1) != 0) record.overlapped = true;
        std::this_thread::yield(); // give a second caller the chance to show itself
        {
            std::lock_guard<std::mutex> hold(record.lock);
            record.finishedOrder.push_back(index);
            record.counts.push_back(count);
        }
        record.inside.fetch_sub(1);
    };
}

} // namespace

TEST(FleetJobsTest, EachItemRunsOnceAndFinishesAreCountedOneAtATime) {
    struct Case {
        int jobs;
        std::size_t items;
    };
    // Covers one job, fewer jobs than items, more jobs than items, and many of both.
    for (const Case& c : {Case{1, 7}, Case{3, 20}, Case{8, 5}, Case{16, 40}}) {
        SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", items " + std::to_string(c.items));
        Record record;
        // One counter per item; each must end at exactly 1.
        std::vector<std::atomic<int>> runs(c.items);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<bool> elsewhere{false};
        // run returns one flag per item telling whether it started. With no cancel token, every
        // flag must be true.
        const std::vector<bool> started = FleetJobs(c.jobs, nullptr)
                                              .run(
                                                  c.items,
                                                  [&](std::size_t index) {
                                                      ++runs[index];
                                                      if (std::this_thread::get_id() != caller)
                                                          elsewhere = true;
                                                  },
                                                  recording(record));
        EXPECT_EQ(std::vector<bool>(c.items, true), started);
        for (std::size_t i = 0; i < c.items; ++i)
            EXPECT_EQ(1, runs[i].load()) << i;
        EXPECT_FALSE(record.overlapped) << "two Finished calls at once";
        std::vector<std::size_t> oneToN;
        for (std::size_t n = 1; n <= c.items; ++n)
            oneToN.push_back(n);
        // The count passed to Finished rises by one per call, so it is the number of items
        // finished so far. For example, 20 items give 1 through 20.
        EXPECT_EQ(oneToN, record.counts);
        // With several jobs, items may finish in any order. So only the sorted indices are
        // checked, each of 0..N-1 exactly once.
        std::vector<std::size_t> sorted = record.finishedOrder;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < c.items; ++i)
            EXPECT_EQ(i, sorted[i]);
        // With a single job, the pool must work on the calling thread and finish items in list
        // order.
        if (c.jobs == 1) {
            EXPECT_FALSE(elsewhere) << "one job runs on the calling thread";
            for (std::size_t i = 0; i < c.items; ++i)
                EXPECT_EQ(i, record.finishedOrder[i]) << "one job keeps the list order";
        }
    }
}

TEST(FleetJobsTest, AsManyItemsAsJobsRunAtOnceInListOrder) {
    // The first four items can only finish if all four run together; no other item starts
    // before one of those is done.
    Meeting firstFour(4);
    std::mutex lock;
    std::vector<std::size_t> startOrder;
    std::atomic<bool> metInTime{true};
    std::atomic<int> firstFourDone{0};
    std::atomic<bool> startedEarly{false};
    // Items 0 to 3 each wait for the other three. Higher items only note whether they started
    // before any of the first four had returned.
    const auto work = [&](std::size_t index) {
        {
            std::lock_guard<std::mutex> hold(lock);
            startOrder.push_back(index);
        }
        if (index >= 4) {
            if (firstFourDone == 0) startedEarly = true;
            return;
        }
        if (!firstFour.arriveAndWait()) metInTime = false;
        ++firstFourDone;
    };
    // Passes an empty Finished callback, so run must work without one.
    FleetJobs(4, nullptr).run(12, work, {});
    EXPECT_TRUE(metInTime) << "the first four items did not run at the same time";
    EXPECT_FALSE(startedEarly) << "a fifth item started while four jobs were busy";
    ASSERT_EQ(12u, startOrder.size());
    // Only the first four starts are compared, sorted, because four jobs may record them in any
    // order.
    std::vector<std::size_t> head(startOrder.begin(), startOrder.begin() + 4);
    std::sort(head.begin(), head.end());
    EXPECT_EQ((std::vector<std::size_t>{0, 1, 2, 3}), head) << "items are taken in list order";
}

TEST(FleetJobsTest, ACancelStartsNoFurtherItem) {
    // Shared by both runs below. It is cancelled inside the first run and is still cancelled when
    // the second starts.
    auto cancel = std::make_shared<CancelToken>();
    Meeting both(2);
    std::atomic<int> cancelledWhileRunning{0};
    Record record;
    const std::vector<bool> started = FleetJobs(2, cancel).run(
        10,
        [&](std::size_t index) {
            // Only items 0 and 1 do work. Once both are running, each cancels the token and waits
            // on it, so waitFor returning true means the cancel was seen while the item ran.
            if (index >= 2) return;
            both.arriveAndWait();
            cancel->cancel();
            // An exchange in flight ends when the token fires; the item still finishes.
            if (cancel->waitFor(static_cast<int>(patience.count() * 1000))) ++cancelledWhileRunning;
        },
        recording(record));
    // Both running items saw the cancel, and none of the other eight started. Finished was still
    // called for the two started items, with counts 1 and 2.
    EXPECT_EQ(2, cancelledWhileRunning.load());
    EXPECT_EQ(
        (std::vector<bool>{true, true, false, false, false, false, false, false, false, false}),
        started);
    EXPECT_EQ((std::vector<std::size_t>{1, 2}), record.counts) << "the started items finish";

    // A run cancelled before it starts starts nothing.
    EXPECT_EQ(std::vector<bool>(3, false), FleetJobs(1, cancel).run(3, [](std::size_t) {}, {}));
}

// kelmotctl prints each progress line through the default sink for a moment while the
// protocol traces stay silenced: the other workers' traces must not slip out meanwhile.
TEST(FleetJobsTest, WorkersTraceWhereTheCallerDoesWhateverAFinishedCallSwaps) {
    std::mutex lock;
    std::string caught, shown;
    // The sink in place for the whole test; every trace line that reaches it lands in caught.
    ScopedTraceSink capture([&](TraceChannel, std::string_view text) {
        std::lock_guard<std::mutex> hold(lock);
        caught.append(text);
    });
    // Installed only inside each Finished call. It must receive every progress line and no worker
    // line.
    const TraceSink show = [&](TraceChannel, std::string_view text) {
        std::lock_guard<std::mutex> hold(lock);
        shown.append(text);
    };
    constexpr std::size_t items = 64;
    // 64 items over 8 jobs, each writing 20 work lines, so workers keep tracing while some
    // Finished call has show installed.
    FleetJobs(8, nullptr)
        .run(
            items,
            [](std::size_t index) {
                for (int i = 0; i < 20; ++i)
                    traceLine(TraceChannel::Err, "work " + std::to_string(index));
            },
            [&](std::size_t index, std::size_t) {
                // The swap lasts for the lifetime of visible. The yield holds it in place while
                // other workers may be tracing.
                ScopedTraceSink visible(show);
                traceLine(TraceChannel::Err, "progress " + std::to_string(index));
                std::this_thread::yield();
            });
    // Held during the checks so that a late sink call cannot change caught or shown.
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(std::string::npos, shown.find("work")) << "a worker's trace went to another sink";
    EXPECT_EQ(std::string::npos, caught.find("progress"));
    for (std::size_t index = 0; index < items; ++index)
        EXPECT_NE(std::string::npos, shown.find("progress " + std::to_string(index) + "\n"));
    // Counts every "work " line in caught. All 64 × 20 = 1280 must have arrived there.
    std::size_t lines = 0;
    for (std::size_t at = caught.find("work "); at != std::string::npos;
         at = caught.find("work ", at + 1))
        ++lines;
    EXPECT_EQ(items * 20, lines);
}
