/*
 * Formats an address's network and tests membership across every address an interface holds.
 */
#include "platform/NetworkInterfaces.h"

#include "platform/DottedQuad.h"

namespace kelmot {

std::string InterfaceAddress::networkText() const {
    return inetNtoa(hostToNetwork(address & netmask())) + "/" + std::to_string(prefixLength);
}

bool NetworkInterface::contains(std::uint32_t other) const {
    for (const InterfaceAddress& own : addresses)
        if (own.contains(other)) return true;
    return false;
}

std::string NetworkInterface::networksText() const {
    std::string text;
    for (const InterfaceAddress& own : addresses)
        text += (text.empty() ? "" : ", ") + own.networkText();
    return text.empty() ? "no IPv4 address" : text;
}

} // namespace kelmot
