/*
 * Keeps an element's attributes in a vector sorted as they are added, and walks them with an index
 * cursor. add() inserts at the upper bound of the name, after every pair with an equal name. The
 * cursor moves only through first(), next() and clear(); add() leaves it where it is.
 */
#include "model/AttributeList.h"

#include <algorithm>

namespace kelmot {

AttributeList::AttributeList(const char** attributes) {
    if (!attributes) return;
    // Stops at the first null name, or at a name with no value after it, so an odd trailing name
    // is dropped.
    for (const char** p = attributes; p[0] && p[1]; p += 2)
        add(p[0], p[1]);
}

std::size_t AttributeList::add(std::string name, std::string value) {
    auto at = std::upper_bound(pairs.begin(), pairs.end(), name,
                               [](const std::string& n, const Pair& p) { return n < p.first; });
    pairs.emplace(at, std::move(name), std::move(value));
    return pairs.size();
}

std::size_t AttributeList::addLong(const std::string& name, long value) {
    return add(name, std::to_string(value));
}

std::size_t AttributeList::addUnsigned(const std::string& name, unsigned long value) {
    return add(name, std::to_string(value));
}

void AttributeList::clear() {
    pairs.clear();
    cursor = 0;
}

const AttributeList::Pair& AttributeList::first() {
    cursor = 0;
    return current();
}

const AttributeList::Pair& AttributeList::current() const {
    // A static empty pair lets current() return a reference even past the end, so callers need not
    // check atEnd() first.
    static const Pair empty;
    return atEnd() ? empty : pairs[cursor];
}

const AttributeList::Pair& AttributeList::next() {
    if (!atEnd()) ++cursor;
    return current();
}

std::ostream& AttributeList::dump(std::ostream& out) const {
    for (const Pair& p : pairs)
        out << p.first << "=\"" << p.second << "\"\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, const AttributeList& attributes) {
    return attributes.dump(out);
}

} // namespace kelmot
