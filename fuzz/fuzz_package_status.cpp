// The package status answer as received from a gateway: any bytes go through the reader,
// and whatever it stores must be a slot the record format can name, with a name it can hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/CGApplications.h"
#include "platform/Trace.h"
#include "protocol/PackageStatusReader.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = (kelmot::setTraceSink(kelmot::silentTraceSink()), true);
    (void)silenced;

    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    kelmot::CGApplications applications;
    const int records = kelmot::readPackageStatus(in, applications);

    const auto bars = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '|'));
    check(records >= 0);
    check(static_cast<std::size_t>(records) <= bars);
    check(applications.entries().size() <= static_cast<std::size_t>(records));
    check(applications.entries().size() <= 256);
    for (const auto& [number, entry] : applications.entries()) {
        check(number == entry.pkgNum);
        check(entry.pkgNum <= 0xFF);
        check(entry.name.size() <= kelmot::MaxPackageNameLength);
        check(entry.name.find('|') == std::string::npos);
    }
    return 0;
}
