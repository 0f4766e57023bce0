// A system status text as a gateway might send it: any bytes are read, and every value
// taken stays within the 50 characters a field shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "diagnostics/SystemStatusText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& value : kelmot::SystemStatusText::read(text)) {
        if (!value) continue;
        if (value->empty() || value->size() > kelmot::SystemStatusText::MaxValueLength)
            std::abort();
        if (value->find_first_of("\r\n") != std::string::npos) std::abort();
    }
    return 0;
}
