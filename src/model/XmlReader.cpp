#include "model/XmlReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "model/AttributeList.h"
#include "model/DocParserChild.h"
#include "model/XmlBytes.h"
#include "platform/RegularFile.h"
#include "platform/Trace.h"

namespace kelmot {
namespace XmlReader {
namespace {

XmlParserHandle* currentHandle = nullptr;
DocParserChild* currentRoot = nullptr;

constexpr std::size_t kChunk = 256;

bool ready() {
    return currentHandle && *currentHandle && currentRoot;
}

// The callbacks reuse these buffers: a session file delivers hundreds of thousands of
// names and text pieces, and fresh strings for each would dominate the read.
std::string nameBuffer;
// Character data waits here until the next tag. Expat hands it over in pieces (each line
// break and each indent on its own); one call per run of text spares every piece the walk
// down the nodes, and since the handlers append what they are given, they see the same
// text as they would piece by piece.
std::string pendingText;

void deliverText() {
    if (!pendingText.empty()) currentRoot->characters(pendingText);
}

// Why the last read failed, in words a person can act on (the window shows it).
std::string failure;
// A value a handler refused during the read under way, with its place in the file.
std::string refusal;

// Where the run of text in `pendingText` starts in the input. A refused value is named by
// its line, which is counted from this only then: Expat counts lines by walking the input
// again, which would cost every read what only a refusal needs.
XML_Index textRunStart = 0;

bool isBlank(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\b';
}

std::string place(XML_Size line, XML_Size column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

void XMLCALL onStart(void*, const XML_Char* name, const XML_Char** attributes) {
    if (!ready()) return;
    // Attribute values reach the handlers as the bytes they stand for. Element text is
    // handed over as parsed: the handlers strip the blanks around it first (elementBytes).
    AttributeList list;
    for (const XML_Char** p = attributes; p && p[0] && p[1]; p += 2)
        list.add(p[0], xmlBytes(p[1]));
    deliverText();
    pendingText.clear(); // text before a start tag is no value of the element it starts
    nameBuffer.assign(name);
    currentRoot->startElement(nameBuffer, list);
}

void XMLCALL onEnd(void*, const XML_Char* name) {
    if (!ready()) return;
    deliverText();
    nameBuffer.assign(name);
    // The text stays while the element ends, where a handler may refuse it as a value.
    currentRoot->endElement(nameBuffer);
    pendingText.clear();
}

void XMLCALL onCharacters(void*, const XML_Char* text, int length) {
    if (!ready() || length < 0) return;
    if (pendingText.empty()) textRunStart = XML_GetCurrentByteIndex(*currentHandle);
    pendingText.append(text, static_cast<std::size_t>(length));
}

bool prepare(XmlParserHandle& handle, DocParserChild* root) {
    if (!handle || !root) return false;
    currentHandle = &handle;
    currentRoot = root;
    refusal.clear();
    pendingText.clear();
    XML_SetElementHandler(handle, onStart, onEnd);
    XML_SetCharacterDataHandler(handle, onCharacters);
    return true;
}

bool feed(XmlParserHandle& handle, const char* data, int length, bool final) {
    if (XML_Parse(handle, data, length, final ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR ||
        !refusal.empty()) {
        traceLine(TraceChannel::Err, "XMLParser Error");
        failure = !refusal.empty() ? refusal
                                   : place(XML_GetCurrentLineNumber(handle),
                                           XML_GetCurrentColumnNumber(handle) + 1) +
                                         XML_ErrorString(XML_GetErrorCode(handle));
        return false;
    }
    return true;
}

// "line L, column C: " of the value being read: the start of the text of the element that
// is ending, counted back from its end tag through the input Expat still holds; the tag
// being handled when there is no such text or it is no longer held.
std::string valuePlace() {
    XmlParserHandle handle = *currentHandle;
    XML_Size line = XML_GetCurrentLineNumber(handle);
    XML_Size column = XML_GetCurrentColumnNumber(handle) + 1;
    int offset = 0;
    int size = 0;
    const char* held = XML_GetInputContext(handle, &offset, &size);
    // The value starts at the run's first character that is not a blank (the writer's line
    // break and indent before it).
    std::size_t first = 0;
    while (first < pendingText.size() && isBlank(pendingText[first]))
        ++first;
    if (first == pendingText.size()) return place(line, column);
    const XML_Index back =
        XML_GetCurrentByteIndex(handle) - (textRunStart + static_cast<XML_Index>(first));
    if (!held || back < 0 || back > offset) return place(line, column);
    const char* value = held + offset - back;
    const char* tag = held + offset;
    const XML_Size breaks = static_cast<XML_Size>(std::count(value, tag, '\n'));
    if (breaks == 0) return place(line, column - static_cast<XML_Size>(back));
    const char* lineStart = value;
    while (lineStart > held && lineStart[-1] != '\n')
        --lineStart;
    const bool heldFromTheStart = XML_GetCurrentByteIndex(handle) == offset;
    if (lineStart == held && !heldFromTheStart) return place(line, column);
    return place(line - breaks, static_cast<XML_Size>(value - lineStart) + 1);
}

} // namespace

void create(XmlParserHandle& handle) {
    handle = XML_ParserCreate("US-ASCII");
    currentHandle = &handle;
    currentRoot = nullptr;
}

bool parseFile(XmlParserHandle& handle, const char* path, DocParserChild* root) {
    failure.clear();
    if (!path || !handle || !root) return false;
    // A directory would read as an empty document and a FIFO would block the reader.
    std::FILE* file = openRegularFile(path);
    currentRoot = root;
    if (!file) {
        failure = "cannot be opened: ";
        failure += errno == EINVAL ? "it is not a regular file" : std::strerror(errno);
        traceLine(TraceChannel::Err, "Error opening stream");
        return false;
    }
    prepare(handle, root);
    char buffer[kChunk];
    bool ok = true;
    for (;;) {
        std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bool final = got == 0;
        if (got == 0 && std::ferror(file)) break; // no longer readable: ends the loop as read
        if (!feed(handle, buffer, static_cast<int>(got), final)) {
            ok = false;
            break;
        }
        if (final) break;
    }
    std::fclose(file);
    return ok;
}

bool parseFile(XmlParserHandle& handle, const std::string& path, DocParserChild* root) {
    return parseFile(handle, path.c_str(), root);
}

bool parseBytes(XmlParserHandle& handle, const char* data, std::size_t length,
                DocParserChild* root) {
    failure.clear();
    if ((!data && length) || !prepare(handle, root)) return false;
    for (std::size_t offset = 0; offset < length; offset += kChunk) {
        std::size_t n = length - offset < kChunk ? length - offset : kChunk;
        if (!feed(handle, data + offset, static_cast<int>(n), false)) return false;
    }
    return feed(handle, nullptr, 0, true);
}

void release(XmlParserHandle& handle) {
    currentHandle = nullptr;
    currentRoot = nullptr;
    if (handle) XML_ParserFree(handle);
    handle = nullptr;
}

const std::string& lastError() {
    return failure;
}

void refuseValue(const std::string& reason) {
    if (!ready() || !refusal.empty()) return;
    refusal = valuePlace() + reason;
    XML_StopParser(*currentHandle, XML_FALSE);
}

bool readFile(const std::string& path, DocParserChild& root) {
    XmlParserHandle handle = nullptr;
    create(handle);
    bool ok = parseFile(handle, path, &root);
    release(handle);
    return ok;
}

} // namespace XmlReader
} // namespace kelmot
