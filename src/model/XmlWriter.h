#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "model/AttributeList.h"
#include "model/XmlBytes.h"

namespace kelmot {

/// Indenting XML writer. With line breaks on, every start tag after the first, every
/// text and every end tag starts a new line indented by its depth; the document ends
/// with a line end after the root's end tag. Attribute values and text are written with
/// `xmlEscape`, so every value, whatever its bytes, survives a save and reopen.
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

} // namespace kelmot
