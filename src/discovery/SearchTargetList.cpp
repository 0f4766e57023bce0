/*
 * Stores search destinations as runs of consecutive addresses, so memory grows with the runs and
 * not with the addresses. `runs` holds the runs, `ends` holds each run's cumulative end index for
 * operator[], and `total` is their sum. `routed` keeps the routed addresses as disjoint
 * first-to-last ranges, so addRouted can skip addresses already held. Every addition goes through
 * append(), which also extends the previous routed run when the new one continues it. Iterators
 * walk (run, offset) pairs and build each target only when it is dereferenced.
 */
#include "discovery/SearchTargetList.h"

#include <algorithm>
#include <iterator>

namespace kelmot {

SearchTargetList::SearchTargetList(const std::vector<SearchTarget>& targets) {
    for (const SearchTarget& target : targets)
        add(target);
}

SearchTargetList::SearchTargetList(std::initializer_list<SearchTarget> targets) {
    for (const SearchTarget& target : targets)
        add(target);
}

void SearchTargetList::append(Run run) {
    if (!runs.empty()) {
        Run& last = runs.back();
        // Consecutive routed addresses share one run whatever items they came from.
        if (run.interfaceIndex == 0 && last.interfaceIndex == 0 &&
            static_cast<std::uint64_t>(last.first) + last.count == run.first) {
            last.count += run.count;
            total += run.count;
            // `ends` must follow `total`, or operator[] would map indexes to the wrong run.
            ends.back() = total;
            return;
        }
    }
    total += run.count;
    runs.push_back(std::move(run));
    ends.push_back(total);
}

void SearchTargetList::add(const SearchTarget& target) {
    if (target.interfaceIndex == 0) {
        addRouted(target.address, target.address);
        return;
    }
    // Interface-bound destinations are checked for duplicates by a linear scan of the runs; such
    // runs always hold a single address.
    for (const Run& run : runs)
        if (run.interfaceIndex == target.interfaceIndex && run.first == target.address) return;
    append({target.address, 1, target.interfaceIndex, target.interfaceName});
}

void SearchTargetList::addRouted(std::uint32_t first, std::uint32_t last) {
    // A reversed range adds nothing.
    if (last < first) return;
    // Start from the range that begins at or before `first`, if it reaches that far.
    auto at = routed.upper_bound(first);
    // Example: with {10→20} held and first 15, upper_bound lands after 10, and 20 >= 15 steps back
    // to it.
    if (at != routed.begin() && std::prev(at)->second >= first) --at;
    std::uint64_t from = first; // the next address not yet looked at
    std::uint32_t mergedFirst = first;
    std::uint32_t mergedLast = last;
    // Each held range that overlaps [first, last] first lets the gap before it be appended, then
    // is erased and widened into the merged range. Example: with {5→7} held, addRouted(3, 10)
    // appends 3–4, skips 5–7, appends 8–10, and stores {3→10}.
    while (at != routed.end() && at->first <= last) {
        if (at->first > from)
            append({static_cast<std::uint32_t>(from),
                    at->first - static_cast<std::uint32_t>(from),
                    0,
                    {}});
        // The 64-bit `from` lets second + 1 pass 0xFFFFFFFF without wrapping to 0.
        from = std::max<std::uint64_t>(from, static_cast<std::uint64_t>(at->second) + 1);
        mergedFirst = std::min(mergedFirst, at->first);
        mergedLast = std::max(mergedLast, at->second);
        at = routed.erase(at);
    }
    if (from <= last)
        append({static_cast<std::uint32_t>(from),
                static_cast<std::uint32_t>(static_cast<std::uint64_t>(last) - from + 1),
                0,
                {}});
    routed[mergedFirst] = mergedLast;
}

// upper_bound finds the first run whose end exceeds `index`. With ends {3, 5}, index 3 gives run
// 1, start 3 and offset 0.
SearchTarget SearchTargetList::operator[](std::size_t index) const {
    const std::size_t run =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), index) - ends.begin());
    const Run& held = runs[run];
    const std::size_t start = ends[run] - held.count;
    return {held.first + static_cast<std::uint32_t>(index - start), held.interfaceIndex,
            held.interfaceName};
}

bool SearchTargetList::routesTo(std::uint32_t address) const {
    auto after = routed.upper_bound(address);
    return after != routed.begin() && std::prev(after)->second >= address;
}

SearchTarget SearchTargetList::const_iterator::operator*() const {
    const Run& held = list->runs[run];
    return {held.first + offset, held.interfaceIndex, held.interfaceName};
}

SearchTargetList::const_iterator& SearchTargetList::const_iterator::operator++() {
    // At the end of a run the offset goes back to 0, so after the last run the iterator equals
    // end(), which is (runs.size(), 0).
    if (++offset >= list->runs[run].count) {
        ++run;
        offset = 0;
    }
    return *this;
}

// Runs are compared by first, count and interface index only; interface names are ignored.
bool operator==(const SearchTargetList& a, const SearchTargetList& b) {
    return a.runs.size() == b.runs.size() &&
           std::equal(a.runs.begin(), a.runs.end(), b.runs.begin(),
                      [](const SearchTargetList::Run& x, const SearchTargetList::Run& y) {
                          return x.first == y.first && x.count == y.count &&
                                 x.interfaceIndex == y.interfaceIndex;
                      });
}

} // namespace kelmot
