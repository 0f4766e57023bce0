#pragma once
// The one way a JSON document becomes text: whatever gateways and files put into its strings,
// the text is valid UTF-8 and carries no control character raw, so it can be shown on a
// terminal or handed to another program as it is.

#include <string>
#include <string_view>

namespace kelmot {

/// The version of every JSON document kelmotctl prints or keeps, its first member
/// "schema": the schema files in schemas/ describe it. A change that can break a reader
/// takes a new version.
constexpr const char* JsonSchemaVersion = "kelmot/1";

/// `json` (a serializer's output, valid UTF-8) with every C1 control character, U+0080 to
/// U+009F, written as the escape "\u0080" to "\u009f": the serializer escapes only those
/// below U+0020, and a terminal takes U+009B as the start of a control sequence as readily
/// as ESC "[".
std::string escapeC1Controls(std::string_view json);

/// The document as text, indented by `indent` blanks (-1 for one line). Bytes that are not
/// UTF-8 (a gateway sends bytes, not characters) become U+FFFD, never an error; every
/// control character, C0 and C1, is escaped. `Json` is an nlohmann JSON type.
template <class Json> std::string jsonText(const Json& document, int indent = 2) {
    return escapeC1Controls(document.dump(indent, ' ', false, Json::error_handler_t::replace));
}

} // namespace kelmot
