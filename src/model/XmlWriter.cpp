/*
 * Writes an indented XML document to a stream, keeping the names of the open elements on a stack
 * whose size is the depth. openElement pushes a name, closeElement pops it to write the matching
 * end tag, and newLine indents by the stack's size. The numeric writeText overloads turn their
 * number into decimal text and go through the string overload, so every value is escaped the same
 * way.
 */
#include "model/XmlWriter.h"

namespace kelmot {

XmlWriter::XmlWriter(std::ostream& out, bool lineBreaks, unsigned indentWidth)
    : out(out), lineBreaks(lineBreaks), indentUnit(indentWidth, ' ') {}

void XmlWriter::newLine() {
    if (!lineBreaks) return;
    out << '\n';
    for (std::size_t i = 0; i < open.size(); ++i)
        out << indentUnit;
}

std::size_t XmlWriter::openElement(const std::string& name, const AttributeList& attributes) {
    if (!open.empty()) newLine();
    open.push_back(name);
    out << '<' << name;
    for (const AttributeList::Pair& p : attributes)
        out << ' ' << p.first << "=\"" << xmlEscape(p.second, true) << '"';
    out << '>';
    return open.size();
}

std::size_t XmlWriter::closeElement() {
    if (!open.empty()) {
        std::string name = open.back();
        open.pop_back();
        // Popping before newLine gives the end tag the same indent as its start tag.
        newLine();
        out << "</" << name << '>';
    }
    // The closing line end is written when the root closes, and again on each call with nothing
    // open.
    if (open.empty()) out << '\n';
    return open.size();
}

std::size_t XmlWriter::writeText(const std::string& value) {
    newLine();
    out << xmlEscape(value, false);
    return open.size();
}

std::size_t XmlWriter::writeText(short value) {
    return writeText(std::to_string(value));
}
std::size_t XmlWriter::writeText(int value) {
    return writeText(std::to_string(value));
}
std::size_t XmlWriter::writeText(long value) {
    return writeText(std::to_string(value));
}
std::size_t XmlWriter::writeText(unsigned short value) {
    return writeText(std::to_string(value));
}
std::size_t XmlWriter::writeText(unsigned int value) {
    return writeText(std::to_string(value));
}
std::size_t XmlWriter::writeText(unsigned long value) {
    return writeText(std::to_string(value));
}

} // namespace kelmot
