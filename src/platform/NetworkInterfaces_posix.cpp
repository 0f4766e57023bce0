/*
 * Builds the interface list from getifaddrs, which yields one entry per address, so entries
 * sharing a name merge into one interface whose flags come from its first IPv4 entry. Addresses
 * are stored in host byte order and masks as prefix lengths.
 */
#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace kelmot {
namespace {

std::uint32_t hostOrder(const sockaddr* address) {
    // A missing or non-IPv4 address reads as 0, which prefixOf turns into prefix 0.
    if (!address || address->sa_family != AF_INET) return 0;
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

int prefixOf(std::uint32_t mask) {
    int length = 0;
    while (length < 32 && (mask & (0x80000000u >> length)))
        ++length;
    return length;
}

} // namespace

std::vector<NetworkInterface> listNetworkInterfaces() {
    std::vector<NetworkInterface> found;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        NetworkInterface* own = nullptr;
        for (NetworkInterface& known : found)
            if (known.name == entry->ifa_name) own = &known;
        if (!own) {
            found.emplace_back();
            own = &found.back();
            own->name = entry->ifa_name;
            own->index = ::if_nametoindex(entry->ifa_name);
            // Up needs both flags, administratively up and running.
            own->up = (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_RUNNING);
            own->loopback = entry->ifa_flags & IFF_LOOPBACK;
            own->canBroadcast = entry->ifa_flags & IFF_BROADCAST;
            own->pointToPoint = entry->ifa_flags & IFF_POINTOPOINT;
        }
        InterfaceAddress address;
        address.address = hostOrder(entry->ifa_addr);
        address.prefixLength = prefixOf(hostOrder(entry->ifa_netmask));
        if ((entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr)
            address.broadcast = hostOrder(entry->ifa_broadaddr);
        own->addresses.push_back(address);
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace kelmot
