#pragma once
// The destinations of one search, kept as runs of consecutive addresses and produced one at
// a time as they are sent: a list of blocks costs memory by its items, never by the
// addresses they hold.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace kelmot {

/// One datagram's destination: an address (host byte order) and the interface it must
/// leave by (0: wherever the routes say).
struct SearchTarget {
    std::uint32_t address = 0;
    unsigned interfaceIndex = 0;
    std::string interfaceName; ///< empty when the routes choose

    friend bool operator==(const SearchTarget& a, const SearchTarget& b) {
        return a.address == b.address && a.interfaceIndex == b.interfaceIndex;
    }
};

class SearchTargetList {
public:
    /// Yields each destination in list order, made as it is asked for.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SearchTarget;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = SearchTarget;

        SearchTarget operator*() const;
        const_iterator& operator++();
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.run == b.run && a.offset == b.offset;
        }
        friend bool operator!=(const const_iterator& a, const const_iterator& b) {
            return !(a == b);
        }

    private:
        friend class SearchTargetList;
        const_iterator(const SearchTargetList* list, std::size_t run) : list(list), run(run) {}
        const SearchTargetList* list = nullptr;
        std::size_t run = 0;
        std::uint32_t offset = 0;
    };

    SearchTargetList() = default;
    /// The destinations given, in order, each once.
    SearchTargetList(const std::vector<SearchTarget>& targets); // NOLINT: a list is its targets
    SearchTargetList(std::initializer_list<SearchTarget> targets);

    /// Appends one destination, unless the list holds it already. Routed destinations
    /// (interface 0) are kept as runs; a destination bound to an interface on its own.
    void add(const SearchTarget& target);
    /// Appends the addresses `first` to `last` (host byte order, both included), sent by the
    /// routes, leaving out those the list holds already.
    void addRouted(std::uint32_t first, std::uint32_t last);

    std::size_t size() const { return total; }
    bool empty() const { return total == 0; }
    /// The destination at `index` (below size()), worked out from the runs.
    SearchTarget operator[](std::size_t index) const;
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, runs.size()); }

    /// Whether the list sends to `address` by the routes.
    bool routesTo(std::uint32_t address) const;
    /// How many runs of consecutive addresses the list keeps: what its memory grows with.
    std::size_t runCount() const { return runs.size(); }

    friend bool operator==(const SearchTargetList& a, const SearchTargetList& b);
    friend bool operator!=(const SearchTargetList& a, const SearchTargetList& b) {
        return !(a == b);
    }

private:
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0; ///< at least 1; 1 for a destination bound to an interface
        unsigned interfaceIndex = 0;
        std::string interfaceName;
    };

    void append(Run run);

    std::vector<Run> runs;
    std::vector<std::size_t> ends; ///< the index after each run's last destination
    std::size_t total = 0;
    /// The routed addresses held, as disjoint ranges: first to last.
    std::map<std::uint32_t, std::uint32_t> routed;
};

} // namespace kelmot
