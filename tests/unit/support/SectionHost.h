#pragma once
// Hosts one configuration section inside a "cgDevice" element, the way a device does, so
// a section's XML can be written and read back on its own.

#include <sstream>
#include <string>
#include <vector>

#include "model/DocParserChild.h"
#include "model/XmlReader.h"
#include "model/XmlWriter.h"

namespace kelmot::test {

template <class Section> class SectionHost : public kelmot::DocParserChild {
public:
    Section section;

    SectionHost() { addChild(&section); }
    explicit SectionHost(const Section& initial) : section(initial) { addChild(&section); }
    SectionHost(const SectionHost&) = delete;
    SectionHost& operator=(const SectionHost&) = delete;

    std::ostream& writeStream(std::ostream& out) const override { return out << section; }
    kelmot::XmlWriter& writeXml(kelmot::XmlWriter& writer) const override {
        writer.openElement("cgDevice");
        writer << section;
        writer.closeElement();
        return writer;
    }
    void reset() override {
        resetFramework();
        section.reset();
        stack.clear();
    }
    int handleCharacters(const std::string&) override {
        return stack.empty() ? notClaimed() : accept(stack.back());
    }
    int handleStartElement(const std::string& name, kelmot::AttributeList&) override {
        if (isActive() || name != "cgDevice") return notClaimed();
        stack.push_back(name);
        return accept(name);
    }
    int handleEndElement(const std::string& name) override {
        if (stack.empty() || stack.back() != name) return notClaimed();
        stack.pop_back();
        return complete();
    }

    /// The session file form: line breaks on, indent 4.
    std::string xml() const {
        std::ostringstream out;
        kelmot::XmlWriter writer(out, true, 4);
        writer << *this;
        return out.str();
    }

    /// Parses a whole document into this host; false when it is not well-formed.
    bool read(const std::string& document) {
        kelmot::XmlParserHandle handle = nullptr;
        kelmot::XmlReader::create(handle);
        bool ok = kelmot::XmlReader::parseBytes(handle, document.data(), document.size(), this);
        kelmot::XmlReader::release(handle);
        return ok;
    }

private:
    std::vector<std::string> stack;
};

/// What a section reads back from the document its host writes for `written`.
template <class Section> Section roundTrip(const Section& written) {
    SectionHost<Section> source(written);
    SectionHost<Section> target;
    target.read(source.xml());
    return target.section;
}

} // namespace kelmot::test

using kelmot::test::roundTrip;
using kelmot::test::SectionHost;
