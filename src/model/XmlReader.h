#pragma once
// Expat-driven reader of session files. The parser callbacks reach the root node through
// process-wide state, so one document is read at a time. Attribute values reach the
// handlers as bytes (xmlBytes); element text arrives as parsed, in pieces, and a handler
// turns the whole of it into bytes with elementBytes (model/XmlBytes.h).

#include <cstddef>
#include <string>

#include <expat.h>

namespace kelmot {

class DocParserChild;

using XmlParserHandle = XML_Parser;

namespace XmlReader {

/// Creates a parser that reads every document as US-ASCII (a byte above 127 is an
/// error) and makes it the current one.
void create(XmlParserHandle& handle);

/// Reads the file into `root`; false when it cannot be opened ("Error opening stream")
/// or is not well-formed ("XMLParser Error"). The root keeps what was read before an error.
bool parseFile(XmlParserHandle& handle, const char* path, DocParserChild* root);
bool parseFile(XmlParserHandle& handle, const std::string& path, DocParserChild* root);

/// Reads bytes already in memory, in the same chunks a file is read in.
bool parseBytes(XmlParserHandle& handle, const char* data, std::size_t length,
                DocParserChild* root);

/// Frees the parser and empties the handle.
void release(XmlParserHandle& handle);

/// Why the last parseFile or parseBytes failed: "cannot be opened: <reason>" or
/// "line L, column C: <the parser's message or the refused value's reason>"; empty after a
/// success.
const std::string& lastError();

/// Ends the read under way as failed, with `reason` (which quotes the value) placed at the
/// value: the first character of the current element's text when it has some, else the tag
/// being handled. Handlers call it for a value that does not read (an address, a MAC), so a
/// file is never taken as meaning another value than it holds. The first refusal of a read
/// counts; outside a read it does nothing.
void refuseValue(const std::string& reason);

/// create, parseFile, release.
bool readFile(const std::string& path, DocParserChild& root);

} // namespace XmlReader
} // namespace kelmot
