#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "model/AttributeList.h"

namespace kelmot {

/// Indenting XML writer. With line breaks on, every start tag after the first, every
/// text and every end tag starts a new line indented by its depth; the document ends
/// with a line end after the root's end tag. Markup characters in attribute values and
/// text are written as entities, so every value survives a save and reopen.
class XmlWriter {
public:
    XmlWriter(std::ostream& out, bool lineBreaks, unsigned indentWidth);

    /// Returns the depth after opening.
    std::size_t openElement(const std::string& name, const AttributeList& attributes = {});
    /// Returns the depth after closing.
    std::size_t closeElement();

    std::size_t writeText(const std::string& value);
    std::size_t writeText(const char* value) { return writeText(std::string(value ? value : "")); }
    std::size_t writeText(short value);
    std::size_t writeText(int value);
    std::size_t writeText(long value);
    std::size_t writeText(unsigned short value);
    std::size_t writeText(unsigned int value);
    std::size_t writeText(unsigned long value);

    std::size_t depth() const { return open.size(); }
    std::ostream& stream() { return out; }

private:
    void newLine();

    std::ostream& out;
    bool lineBreaks;
    std::string indentUnit;
    std::vector<std::string> open;
};

/// The text with &, <, >, " and ' (and, for attribute values, tab and line ends) written
/// as XML references; bytes above 127 as character references (a valid UTF-8 sequence as
/// its code point, any other byte as itself) and delete as a reference too; the other
/// control characters, which XML cannot hold, as "?". The written document is always
/// readable again.
std::string xmlEscape(const std::string& text, bool attribute);

} // namespace kelmot
