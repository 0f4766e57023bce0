/*
 * Resets, keys and compares the IP record of one interface.
 */
#include "model/NetworkSetting.h"

namespace kelmot {

void NetworkSetting::reset() {
    *this = NetworkSetting();
}

std::string NetworkSetting::interfaceKey() const {
    // Example: type "eth" with number 1 gives "eth1"; the defaults give "seek0".
    return deviceType + std::to_string(deviceNum);
}

bool NetworkSetting::operator==(const NetworkSetting& other) const {
    return deviceType == other.deviceType && deviceNum == other.deviceNum &&
           networkIP == other.networkIP && networkGateway == other.networkGateway &&
           networkMask == other.networkMask;
}

} // namespace kelmot
