#pragma once
// Hosts one configuration section inside a "cgDevice" element, the way a device does, so
// a section can be written and read back on its own through the real reader and dispatch.

#include <sstream>
#include <string>
#include <vector>

#include "model/DocParserChild.h"
#include "model/XmlReader.h"
#include "model/XmlWriter.h"

namespace kelmot::test {

template <typename Section> class SectionRoot : public DocParserChild {
public:
    Section section;

    SectionRoot() { addChild(&section); }
    explicit SectionRoot(const Section& initial) : section(initial) { addChild(&section); }
    SectionRoot(const SectionRoot&) = delete;
    SectionRoot& operator=(const SectionRoot&) = delete;

    std::ostream& writeStream(std::ostream& out) const override { return out << section; }
    XmlWriter& writeXml(XmlWriter& writer) const override {
        writer.openElement(kElement);
        writer << section;
        writer.closeElement();
        return writer;
    }
    void reset() override {
        resetFramework();
        section.reset();
        stack.clear();
    }
    int handleCharacters(const std::string&) override { return notClaimed(); }
    int handleStartElement(const std::string& name, AttributeList&) override {
        if (isActive() || name != kElement) return notClaimed();
        stack.push_back(name);
        return accept(name);
    }
    int handleEndElement(const std::string& name) override {
        if (stack.empty() || stack.back() != name) return notClaimed();
        stack.pop_back();
        return complete();
    }

    /// The session file form: line breaks on, indent 4.
    std::string xml() const;
    /// Parses a whole document into this host; false when it is not well-formed.
    bool read(const std::string& document);

    static constexpr const char* kElement = "cgDevice";

private:
    std::vector<std::string> stack;
};

/// Parses the document into the root; false when the reader refuses it.
inline bool parseInto(const std::string& document, DocParserChild& root) {
    XmlParserHandle handle = nullptr;
    XmlReader::create(handle);
    bool ok = XmlReader::parseBytes(handle, document.data(), document.size(), &root);
    XmlReader::release(handle);
    return ok;
}

template <typename Section> std::string SectionRoot<Section>::xml() const {
    std::ostringstream out;
    XmlWriter writer(out, true, 4);
    writer << *this;
    return out.str();
}

template <typename Section> bool SectionRoot<Section>::read(const std::string& document) {
    return parseInto(document, *this);
}

/// Reads `<cgDevice>` + inner + `</cgDevice>` into a fresh section and returns it.
template <typename Section> Section readSection(const std::string& inner, bool* parsed = nullptr) {
    SectionRoot<Section> root;
    bool ok = parseInto("<cgDevice>" + inner + "</cgDevice>", root);
    if (parsed) *parsed = ok;
    return root.section;
}

/// The session file form of a node, indented by 4 with line breaks.
inline std::string xmlText(const DocParserChild& node, bool lineBreaks = true) {
    std::ostringstream out;
    XmlWriter writer(out, lineBreaks, 4);
    writer << node;
    return out.str();
}

/// The plain diagnostic form of a node.
inline std::string streamText(const DocParserChild& node) {
    std::ostringstream out;
    out << node;
    return out.str();
}

/// Writes the section inside a root and reads it back into a fresh section.
template <typename Section> Section roundTrip(const Section& original, bool* parsed = nullptr) {
    SectionRoot<Section> written;
    written.section = original;
    SectionRoot<Section> read;
    bool ok = parseInto(xmlText(written), read);
    if (parsed) *parsed = ok;
    return read.section;
}

} // namespace kelmot::test

using kelmot::test::roundTrip;
using kelmot::test::SectionRoot;
