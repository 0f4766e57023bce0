// A report file handed to a retry: any bytes are refused or read, never crash, and a list
// is only ever returned with a status of 0, each gateway named by an address or a MAC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fleet/FleetReportFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<kelmot::FleetRunner::Target> targets;
    std::string error;
    const int status = kelmot::FleetReportFile::parseRetryList(text, targets, error);
    if (status != 0 && (error.empty() || !targets.empty())) std::abort();
    for (const auto& target : targets)
        if (target.address.raw() == 0 && target.mac.isZero()) std::abort();
    return 0;
}
