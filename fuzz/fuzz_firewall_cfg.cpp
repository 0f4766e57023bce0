// A "firewall.cfg" as fetched from a gateway: any bytes go through the reader, and what
// it accepted either writes back as a line that reads the same or is refused by the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "model/CGFirewallSettings.h"
#include "platform/Trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool silenced = [] {
        kelmot::setTraceSink(kelmot::silentTraceSink());
        return true;
    }();
    (void)silenced;

    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    kelmot::CGFirewallSettings settings;
    settings.readFirewallFile(in);

    std::ostringstream out;
    if (!settings.writeFirewallFile(out)) {
        if (!settings.isNatEnabled()) std::abort(); // sharing off always writes NAT|lo|
        return 0;
    }
    std::istringstream again(out.str());
    kelmot::CGFirewallSettings reread;
    reread.readFirewallFile(again);
    if (settings.isNatEnabled() && reread != settings) std::abort();
    return 0;
}
