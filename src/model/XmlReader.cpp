#include "model/XmlReader.h"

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
std::string textBuffer;

// Why the last read failed, in words a person can act on (the window shows it).
std::string failure;

void XMLCALL onStart(void*, const XML_Char* name, const XML_Char** attributes) {
    if (!ready()) return;
    // Attribute values reach the handlers as the bytes they stand for. Element text is
    // handed over as parsed: the handlers strip the blanks around it first (elementBytes).
    AttributeList list;
    for (const XML_Char** p = attributes; p && p[0] && p[1]; p += 2)
        list.add(p[0], xmlBytes(p[1]));
    nameBuffer.assign(name);
    currentRoot->startElement(nameBuffer, list);
}

void XMLCALL onEnd(void*, const XML_Char* name) {
    if (!ready()) return;
    nameBuffer.assign(name);
    currentRoot->endElement(nameBuffer);
}

void XMLCALL onCharacters(void*, const XML_Char* text, int length) {
    if (!ready() || length < 0) return;
    textBuffer.assign(text, static_cast<std::size_t>(length));
    currentRoot->characters(textBuffer);
}

bool prepare(XmlParserHandle& handle, DocParserChild* root) {
    if (!handle || !root) return false;
    currentHandle = &handle;
    currentRoot = root;
    XML_SetElementHandler(handle, onStart, onEnd);
    XML_SetCharacterDataHandler(handle, onCharacters);
    return true;
}

bool feed(XmlParserHandle& handle, const char* data, int length, bool final) {
    if (XML_Parse(handle, data, length, final ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
        traceLine(TraceChannel::Err, "XMLParser Error");
        failure = "line " + std::to_string(XML_GetCurrentLineNumber(handle)) + ", column " +
                  std::to_string(XML_GetCurrentColumnNumber(handle) + 1) + ": " +
                  XML_ErrorString(XML_GetErrorCode(handle));
        return false;
    }
    return true;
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

bool readFile(const std::string& path, DocParserChild& root) {
    XmlParserHandle handle = nullptr;
    create(handle);
    bool ok = parseFile(handle, path, &root);
    release(handle);
    return ok;
}

} // namespace XmlReader
} // namespace kelmot
