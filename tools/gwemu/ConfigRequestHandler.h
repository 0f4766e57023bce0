#pragma once
// What a gateway answers to one configuration request: the data of a Get Data request, or
// the status of an Update or Reboot, with the change made to the gateway's state.

#include <string>

#include "Gateway.h"
#include "protocol/GatewayMessage.h"

namespace gwemu {

struct ConfigAnswer {
    bool isData = false; ///< data in a Direct Put Data message; otherwise a Status message
    int status = 0;
    std::string payload;
    std::string summary; ///< what happened, for the output line
};

class ConfigRequestHandler {
public:
    /// Answers a decoded request with its payload and applies any change to the gateway.
    static ConfigAnswer answer(Gateway& gateway, const kelmot::GatewayMessage& request,
                               const std::string& payload);

    /// The system status text: "KEY|VALUE" lines.
    static std::string systemStatus(Gateway& gateway);
    /// Three 40-byte interface status records: eth0, ppp0, lo.
    static std::string interfaceStatus(Gateway& gateway);
    /// Package status records: slot byte, flag byte, text, "|".
    static std::string packageStatus(Gateway& gateway);
};

} // namespace gwemu
