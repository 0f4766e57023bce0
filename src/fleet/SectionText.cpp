#include "fleet/SectionText.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelmot::SectionText {

std::string configType(const NetworkSetting& setting) {
    return setting.configType ? "STATIC" : "DHCP";
}

std::string addressing(const NetworkSetting& setting) {
    std::string text = "configType=" + configType(setting);
    // Under DHCP the record carries no addresses: the gateway leases its own.
    if (setting.configType)
        text += " ip=" + setting.networkIP.toString() + " mask=" + setting.networkMask.toString() +
                " gateway=" + setting.networkGateway.toString();
    return text;
}

std::string dialType(const CGDialTimes& times) {
    return times.getDialType() ? "interval" : "always";
}

std::string interval(const DialInterval& window) {
    const std::int32_t start = window.startAt(0);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d+%u", static_cast<int>(start / 60),
                  static_cast<int>(start % 60), static_cast<unsigned>(window.duration));
    return text;
}

std::string intervals(const CGDialTimes& times) {
    // The list is held in display order, which depends on the PC's time zone; UTC order
    // makes the text the same on every PC.
    std::vector<DialInterval> windows = times.getIntervals();
    std::sort(windows.begin(), windows.end(), DialIntervalOrder(0));
    std::string text;
    for (const DialInterval& window : windows)
        text += (text.empty() ? "" : " ") + interval(window);
    return text;
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

bool sharingOn(const CGFirewallSettings& sharing) {
    return sharing.isNatEnabled() && sharing.getSharedIF() != "lo";
}

std::string sharedInterface(const CGFirewallSettings& sharing) {
    return sharingOn(sharing) ? sharing.getSharedIF() : std::string();
}

std::string application(const ApplicationEntry& entry) {
    return "active=" + flag(entry.active) + " name=" + entry.name;
}

} // namespace kelmot::SectionText
