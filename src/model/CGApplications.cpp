/*
 * Keeps application entries in a map keyed by package number and carries them in and out of a
 * session file as "application" elements, one per entry in ascending package-number order. Reading
 * is a three-call cycle: handleStartElement resets the work entry and reads its attributes,
 * handleCharacters gathers the name text, and handleEndElement stores the entry through setEntry
 * or refuses it. The work entry, refusal flag, text and element stack are per-element parse state
 * shared by those three calls.
 */
#include "model/CGApplications.h"

#include <cstdlib>
#include <limits>

#include "model/XmlBytes.h"
#include "platform/Trace.h"

namespace kelmot {
namespace {

const char* const kApplication = "application";

const char* flagText(bool on) {
    return on ? "true" : "false";
}

} // namespace

CGApplications::CGApplications() {
    reset();
}

CGApplications::CGApplications(const CGApplications& other)
    : DocParserChild(other), table(other.table) {}

CGApplications& CGApplications::operator=(const CGApplications& other) {
    if (this != &other) {
        DocParserChild::operator=(other);
        table = other.table;
        work = other.work;
        text = other.text;
        stack = other.stack;
    }
    return *this;
}

void CGApplications::reset() {
    resetFramework();
    work = ApplicationEntry();
    table.clear();
}

ApplicationEntry CGApplications::entryFor(std::uint32_t pkgNum) const {
    auto found = table.find(pkgNum);
    if (found != table.end()) return found->second;
    ApplicationEntry entry;
    entry.pkgNum = pkgNum;
    return entry;
}

bool CGApplications::setEntry(const ApplicationEntry& entry) {
    // operator[] inserts or overwrites, so when a file repeats a package number the later element
    // wins.
    table[entry.pkgNum] = entry;
    return true;
}

std::ostream& CGApplications::writeStream(std::ostream& out) const {
    for (const auto& slot : table) {
        const ApplicationEntry& entry = slot.second;
        out << '<' << kApplication << " active=\"" << flagText(entry.active) << "\" pkgNum=\""
            << entry.pkgNum << "\">\n"
            << entry.name << '\n'
            << "</" << kApplication << ">\n";
    }
    return out;
}

XmlWriter& CGApplications::writeXml(XmlWriter& writer) const {
    for (const auto& slot : table) {
        const ApplicationEntry& entry = slot.second;
        AttributeList attributes;
        attributes.add("active", flagText(entry.active));
        attributes.addUnsigned("pkgNum", entry.pkgNum);
        writer.openElement(kApplication, attributes);
        writer.writeText(entry.name);
        writer.closeElement();
    }
    return writer;
}

int CGApplications::handleStartElement(const std::string& name, AttributeList& attributes) {
    // Claims one "application" element at a time; any start element while one is open, or any
    // other name, is left to other handlers.
    if (isActive() || name != kApplication) return notClaimed();
    stack.push_back(name);
    text.clear();
    work = ApplicationEntry();
    workRefused = false;
    for (const AttributeList::Pair& attribute : attributes) {
        if (attribute.first == "active") {
            // Only the exact text "true" turns it on; "TRUE" or "1" give false.
            work.active = attribute.second == "true";
        } else if (attribute.first == "pkgNum") {
            // strtoull would wrap "-1" and let 4294967296 fall onto slot 0; strtoll
            // saturates instead, so both land outside and the entry is refused.
            const long long number = std::strtoll(attribute.second.c_str(), nullptr, 10);
            workRefused = number < 0 || number > std::numeric_limits<std::uint32_t>::max();
            // When the attribute repeats, the last one decides both the number and the refusal.
            // Without a pkgNum attribute the entry keeps its default number and is not refused.
            work.pkgNum = workRefused ? 0 : static_cast<std::uint32_t>(number);
        }
    }
    return accept(name);
}

int CGApplications::handleCharacters(const std::string& characters) {
    if (stack.empty()) return notClaimed();
    // Appended rather than assigned because the parser may deliver one text node in several
    // chunks.
    text.append(characters);
    return accept(stack.back());
}

int CGApplications::handleEndElement(const std::string& name) {
    // An end tag that does not match the top of the stack is not claimed.
    if (stack.empty() || stack.back() != name) return notClaimed();
    stack.pop_back();
    if (name != kApplication) return notClaimed();
    work.name = elementBytes(text);
    if (workRefused)
        traceLine(TraceChannel::Err,
                  "Refused the application \"" + work.name + "\": its package number fits no slot");
    else
        setEntry(work);
    // Completes after each application element, whether it was stored or refused.
    return complete();
}

} // namespace kelmot
