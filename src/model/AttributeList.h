#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kelmot {

/// Attributes of one element, kept sorted by name (byte-wise; equal names stay in
/// insertion order), with a read cursor for the handlers' first/current/next walk.
class AttributeList {
public:
    using Pair = std::pair<std::string, std::string>;

    AttributeList() = default;
    /// From Expat's null-terminated array of alternating names and values.
    explicit AttributeList(const char** attributes);

    /// Takes both strings by value: a caller done with them hands them over unchanged.
    std::size_t add(std::string name, std::string value);
    std::size_t addLong(const std::string& name, long value);
    std::size_t addUnsigned(const std::string& name, unsigned long value);

    std::size_t count() const { return pairs.size(); }
    void clear();

    /// Moves the cursor to the first pair and returns it.
    const Pair& first();
    /// The pair at the cursor, or a pair of empty strings at the end.
    const Pair& current() const;
    /// Advances unless at the end; returns the new current pair.
    const Pair& next();
    bool atEnd() const { return cursor >= pairs.size(); }

    /// One line per pair: name="value".
    std::ostream& dump(std::ostream& out) const;

    std::vector<Pair>::const_iterator begin() const { return pairs.begin(); }
    std::vector<Pair>::const_iterator end() const { return pairs.end(); }

private:
    std::vector<Pair> pairs;
    std::size_t cursor = 0;
};

std::ostream& operator<<(std::ostream& out, const AttributeList& attributes);

} // namespace kelmot
