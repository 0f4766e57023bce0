/*
 * Routes parser events down a tree of nodes whose child list starts with the node itself, so
 * activeChild 0 means the event is handled here. startElement offers a new element first to the
 * node's own handler and then to each further child in list order. The first one to claim it
 * receives the later start, character and end events until it reports Completed. A node takes no
 * events inside an element until its own handler claims one, and accept is what makes it active.
 */
#include "model/DocParserChild.h"

namespace kelmot {

DocParserChild::DocParserChild() {
    // Entry 0 must be the node itself: startElement calls handleStartElement for index 0 instead
    // of dispatching through the list.
    children.push_back(this);
}

DocParserChild::DocParserChild(const DocParserChild&) {
    children.push_back(this);
}

DocParserChild& DocParserChild::operator=(const DocParserChild& other) {
    if (this != &other) {
        activeChild = other.activeChild;
        active = other.active;
        currentElement = other.currentElement;
    }
    return *this;
}

DocParserChild::~DocParserChild() {
    children.clear();
}

int DocParserChild::accept(const std::string& name) {
    active = true;
    // Accepted again for every event inside the element: most of the time it is the name
    // already kept, which a comparison of lengths usually settles.
    if (currentElement != name) currentElement = name;
    return Claimed;
}

int DocParserChild::complete() {
    active = false;
    currentElement.clear();
    return Completed;
}

int DocParserChild::notClaimed() const {
    return active ? NotClaimedActive : NotClaimedInactive;
}

void DocParserChild::resetFramework() {
    currentElement.clear();
    activeChild = 0;
    active = false;
}

bool DocParserChild::addChild(DocParserChild* node) {
    if (!node) return false;
    children.push_back(node);
    return true;
}

int DocParserChild::startElement(const std::string& name, AttributeList& attributes) {
    // A node must claim its own element before its children are offered anything.
    if (!active) return handleStartElement(name, attributes);
    // Once a child holds the element, every start event goes to it, and its result comes back
    // unchanged whatever it is.
    if (activeChild != 0) return children[activeChild]->startElement(name, attributes);
    for (std::size_t i = 0; i < children.size(); ++i) {
        int result = i == 0 ? handleStartElement(name, attributes)
                            : children[i]->startElement(name, attributes);
        if (result == Claimed) {
            activeChild = i;
            return Claimed;
        }
    }
    activeChild = 0;
    return notClaimed();
}

int DocParserChild::endElement(const std::string& name) {
    if (!active) return NotClaimedInactive;
    if (activeChild == 0) return handleEndElement(name);
    int result = children[activeChild]->endElement(name);
    if (result == Completed) {
        activeChild = 0;
        return accept(name);
    }
    if (result == Claimed) return accept(name);
    return notClaimed();
}

int DocParserChild::characters(const std::string& text) {
    if (!active) return NotClaimedInactive;
    if (activeChild != 0) return children[activeChild]->characters(text);
    return handleCharacters(text);
}

} // namespace kelmot
