#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "model/ApplicationEntry.h"
#include "model/AttributeList.h"
#include "model/DocParserChild.h"
#include "model/XmlWriter.h"

namespace kelmot {

/// A device's application package slots, one entry per package number in ascending order;
/// stored in a session file as one "application" element per entry.
class CGApplications : public DocParserChild {
public:
    CGApplications();
    /// Copies the entries only; the copy starts with a fresh parse state.
    CGApplications(const CGApplications& other);
    /// Copies everything, the parse state of an unfinished read included.
    CGApplications& operator=(const CGApplications& other);
    ~CGApplications() override = default;

    std::ostream& writeStream(std::ostream& out) const override;
    XmlWriter& writeXml(XmlWriter& writer) const override;
    /// Resets the framework state and the work entry, and removes every entry.
    void reset() override;
    int handleCharacters(const std::string& text) override;
    int handleStartElement(const std::string& name, AttributeList& attributes) override;
    int handleEndElement(const std::string& name) override;

    /// The entry for the package, or a default entry (starts at boot, "unknown") carrying
    /// that package number when there is none.
    ApplicationEntry entryFor(std::uint32_t pkgNum) const;
    /// Inserts the entry or replaces the one with the same package number. Returns true.
    bool setEntry(const ApplicationEntry& entry);

    /// Entries by package number, ascending.
    const std::map<std::uint32_t, ApplicationEntry>& entries() const { return table; }

    /// Same package numbers with equal entries.
    bool operator==(const CGApplications& other) const { return table == other.table; }
    bool operator!=(const CGApplications& other) const { return !(*this == other); }

private:
    std::map<std::uint32_t, ApplicationEntry> table;
    ApplicationEntry work;
    bool workRefused = false; ///< its package number fits no slot
    std::string text;
    std::vector<std::string> stack;
};

} // namespace kelmot
