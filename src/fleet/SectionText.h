#pragma once
// Short one-line texts of section values, for reports, comparisons and dry runs.

#include <string>

#include "model/ApplicationEntry.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/DialInterval.h"
#include "model/NetworkSetting.h"

namespace kelmot::SectionText {

/// "STATIC" or "DHCP".
std::string configType(const NetworkSetting& setting);

/// What an interface record carries: "configType=DHCP", or for static addressing
/// "configType=STATIC ip=A mask=M gateway=G".
std::string addressing(const NetworkSetting& setting);

/// "interval" (dial inside the windows) or "always".
std::string dialType(const CGDialTimes& times);

/// One window in UTC as "HH:MM+MINUTES", e.g. "23:00+120".
std::string interval(const DialInterval& window);

/// Every window in ascending UTC start, joined by blanks; empty without windows.
std::string intervals(const CGDialTimes& times);

/// "true" or "false".
std::string flag(bool value);

/// Whether sharing is in effect: on, with an interface other than "lo", which the gateway
/// writes for no shared connection.
bool sharingOn(const CGFirewallSettings& sharing);

/// The interface shared while sharing is in effect, else empty.
std::string sharedInterface(const CGFirewallSettings& sharing);

/// "active=true name=TEXT".
std::string application(const ApplicationEntry& entry);

} // namespace kelmot::SectionText
