// A debug datagram as anything on the local network might send it: any bytes are read,
// and the text shown never holds a byte outside printable US-ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnostics/DebugDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    kelmot::DebugDatagram::Kind kind = kelmot::DebugDatagram::read(bytes, text);
    if (kind != kelmot::DebugDatagram::Kind::Message && !text.empty()) std::abort();
    if (kind == kelmot::DebugDatagram::Kind::Empty && size != 0) std::abort();
    // Each byte becomes at most four characters.
    if (text.size() > 4 * kelmot::DebugDatagram::MaxSize) std::abort();
    for (char c : text)
        if (c < 0x20 || c > 0x7E) std::abort();
    return 0;
}
