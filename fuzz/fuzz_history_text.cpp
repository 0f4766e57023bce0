// A gateway's history text as found in a folder someone else may have edited: any bytes go
// through the reader, and what it accepted writes back as a text that reads the same device
// and writes the same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "fleet/HistoryText.h"
#include "platform/Trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        kelmot::setTraceSink(kelmot::silentTraceSink());
        return true;
    }();
    (void)silenced;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    kelmot::Device device;
    std::set<std::uint32_t> masked;
    std::string error;
    if (!kelmot::HistoryText::read(text, device, masked, error)) {
        if (error.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    const std::string written =
        kelmot::HistoryText::write(device, kelmot::HistoryText::Secrets::Kept);
    kelmot::Device again;
    std::set<std::uint32_t> none;
    if (!kelmot::HistoryText::read(written, again, none, error)) std::abort();
    if (!(again == device) || !none.empty()) std::abort();
    if (kelmot::HistoryText::write(again, kelmot::HistoryText::Secrets::Kept) != written)
        std::abort();
    return 0;
}
