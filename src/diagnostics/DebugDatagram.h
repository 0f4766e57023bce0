#pragma once
// The debug messages gateways broadcast over UDP: the text, then one checksum byte that
// is the XOR of every byte before it.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelmot {

/// Checks one debug datagram and gives its text in a form that is safe to show and save.
class DebugDatagram {
public:
    /// Bytes taken from one datagram; the rest of a longer one is dropped.
    static constexpr std::size_t MaxSize = 512;

    enum class Kind {
        Empty,   ///< no bytes at all: nothing to show
        Message, ///< the checksum matches
        Garbled, ///< the checksum does not match
    };

    /// Reads the first MaxSize bytes. For a Message, `text` gets the bytes before the
    /// checksum up to the first zero byte, made printable (printableText), so no message
    /// can break a line or the saved file; otherwise `text` is emptied.
    static Kind read(std::string_view bytes, std::string& text);
};

} // namespace kelmot
