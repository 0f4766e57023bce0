// A desired-state document as someone wrote it by hand: any bytes go through the reader,
// and a document it accepted, once laid over a gateway's state, leaves nothing to change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fleet/DesiredState.h"
#include "platform/Trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        kelmot::setTraceSink(kelmot::silentTraceSink());
        return true;
    }();
    (void)silenced;

    const std::string text(reinterpret_cast<const char*>(data), size);
    kelmot::DesiredState desired;
    std::string problem;
    if (!kelmot::DesiredState::parse(text, desired, problem)) {
        if (problem.empty()) std::abort(); // a refusal always says why
        return 0;
    }
    const kelmot::Device reached = desired.target(kelmot::Device());
    if (!desired.compare(reached).empty()) std::abort();
    if (!desired.compare(desired.target(reached)).empty()) std::abort();
    return 0;
}
