#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "model/AttributeList.h"
#include "model/XmlWriter.h"

namespace kelmot {

/// Base of every object stored in a session file. Routes the parser's events to the
/// node that claimed the enclosing element: entry 0 of `children` is the node itself,
/// further entries are sub-objects added by the derived constructor.
class DocParserChild {
public:
    /// Results of the handlers and dispatchers.
    enum Result : int {
        NotClaimedInactive = 0, ///< not claimed, the node is not active
        NotClaimedActive = 1,   ///< not claimed, the node is active
        Claimed = 2,            ///< consumed by this node or one of its children
        Completed = 3,          ///< the node's own element ended
    };

    DocParserChild();
    /// Builds the node's own child list (itself only) with a reset framework state.
    DocParserChild(const DocParserChild& other);
    /// Copies the framework state but never the child list.
    DocParserChild& operator=(const DocParserChild& other);
    virtual ~DocParserChild();

    virtual std::ostream& writeStream(std::ostream& out) const = 0;
    virtual XmlWriter& writeXml(XmlWriter& writer) const = 0;
    virtual void reset() = 0;
    virtual int handleCharacters(const std::string& text) = 0;
    virtual int handleStartElement(const std::string& name, AttributeList& attributes) = 0;
    virtual int handleEndElement(const std::string& name) = 0;

    int startElement(const std::string& name, AttributeList& attributes);
    int endElement(const std::string& name);
    int characters(const std::string& text);

    bool isActive() const { return active; }

protected:
    /// Marks the node active inside `name`; returns Claimed.
    int accept(const std::string& name);
    /// Marks the node's element finished; returns Completed.
    int complete();
    /// NotClaimedActive while active, else NotClaimedInactive.
    int notClaimed() const;
    /// Empties the current element, forgets the active child, clears `active`.
    void resetFramework();
    /// Appends a sub-object; false for null.
    bool addChild(DocParserChild* node);

    const std::string& currentElementName() const { return currentElement; }

private:
    std::vector<DocParserChild*> children;
    std::size_t activeChild = 0;
    bool active = false;
    std::string currentElement;
};

/// Plain diagnostic form.
inline std::ostream& operator<<(std::ostream& out, const DocParserChild& node) {
    return node.writeStream(out);
}

/// Session file form.
inline XmlWriter& operator<<(XmlWriter& writer, const DocParserChild& node) {
    return node.writeXml(writer);
}

} // namespace kelmot
