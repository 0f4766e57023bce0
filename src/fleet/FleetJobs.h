#pragma once
// The worker pool of a fleet run: a handful of threads that take gateways in list order,
// so that a slow or silent gateway holds up one worker instead of the whole run.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/CancelToken.h"

namespace kelmot {

/// Runs one piece of work per item on up to `jobs` threads.
class FleetJobs {
public:
    /// The work of item `index`, on a worker thread (the caller's own with one job). Items
    /// share nothing through it: each writes only what belongs to its index.
    using Work = std::function<void(std::size_t index)>;
    /// Called after each item, never two at once, with the item and how many items have
    /// finished by now (this one included).
    using Finished = std::function<void(std::size_t index, std::size_t finishedCount)>;

    /// Up to `jobs` items at once (fewer than 1 counts as 1); an item not yet started when
    /// `cancel` (may be null) is cancelled is never started.
    FleetJobs(int jobs, std::shared_ptr<const CancelToken> cancel);

    /// Runs items 0 to count - 1, started in that order; with one job strictly one after
    /// the other on the calling thread. Returns, for each item, whether it was started.
    std::vector<bool> run(std::size_t count, const Work& work, const Finished& finished) const;

private:
    int jobs;
    std::shared_ptr<const CancelToken> cancel;
};

} // namespace kelmot
