#pragma once
// The golden session file of the fixtures, and the gateway files one of its devices gives.

#include <sstream>
#include <string>

#include "model/Device.h"
#include "model/KelmotSettings.h"
#include "model/SessionFile.h"
#include "platform/Trace.h"

namespace kelmot::test {

inline const std::string goldenSession = KELMOT_FIXTURES_DIR "/golden-session.klx";
inline const std::string goldenMac = "00:90:E8:00:00:01";

/// The "modMgr.cfg" (dialer) or "chat.dial" text of the golden session's first device.
inline std::string goldenText(bool dialer) {
    ScopedTraceSink quiet(silentTraceSink());
    KelmotSettings session;
    Device device;
    MacAddress mac;
    mac.fromString(goldenMac);
    if (!SessionFile::load(goldenSession, session) || !session.findDevice(mac, device)) return "";
    std::ostringstream text;
    if (dialer)
        device.getDialTimes().writeDialerFile(text);
    else
        device.getModemAccounts().writeDialFile(text);
    return text.str();
}

} // namespace kelmot::test
