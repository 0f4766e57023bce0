#include "platform/NetworkInterfaces.h"

#include "platform/Windows_win.h"

#include <iphlpapi.h>

#include <vector>

namespace kelmot {
namespace {

// The adapter list's size is only known by asking; it can grow between two calls, so ask
// again a few times with the size the last answer gave.
std::vector<unsigned char> adapterTable() {
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> table;
    for (int attempt = 0; attempt < 4; ++attempt) {
        table.assign(size, 0);
        const ULONG result = ::GetAdaptersAddresses(
            AF_INET, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(table.data()), &size);
        if (result == ERROR_SUCCESS) return table;
        if (result != ERROR_BUFFER_OVERFLOW) break;
    }
    return {};
}

std::string narrow(const wchar_t* wide) {
    std::string text;
    for (; wide && *wide; ++wide)
        text += *wide < 0x80 ? static_cast<char>(*wide) : '?';
    return text;
}

NetworkInterface describe(const IP_ADAPTER_ADDRESSES& adapter) {
    NetworkInterface own;
    // The friendly name ("Ethernet 2") is what a user sees in the system's own settings.
    own.name = narrow(adapter.FriendlyName);
    if (own.name.empty()) own.name = adapter.AdapterName ? adapter.AdapterName : "";
    own.index = adapter.IfIndex;
    own.up = adapter.OperStatus == IfOperStatusUp;
    own.loopback = adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    own.pointToPoint = adapter.IfType == IF_TYPE_PPP || adapter.IfType == IF_TYPE_TUNNEL;
    // Windows names no broadcast flag: every multi-access IPv4 interface can broadcast.
    own.canBroadcast = !own.loopback && !own.pointToPoint;
    for (const IP_ADAPTER_UNICAST_ADDRESS* entry = adapter.FirstUnicastAddress; entry;
         entry = entry->Next) {
        const sockaddr* raw = entry->Address.lpSockaddr;
        if (!raw || raw->sa_family != AF_INET) continue;
        InterfaceAddress address;
        address.address = ntohl(reinterpret_cast<const sockaddr_in*>(raw)->sin_addr.s_addr);
        address.prefixLength = entry->OnLinkPrefixLength > 32 ? 32 : entry->OnLinkPrefixLength;
        if (own.canBroadcast && address.prefixLength < 31)
            address.broadcast = address.address | ~address.netmask();
        own.addresses.push_back(address);
    }
    return own;
}

} // namespace

std::vector<NetworkInterface> listNetworkInterfaces() {
    std::vector<NetworkInterface> found;
    const std::vector<unsigned char> table = adapterTable();
    if (table.empty()) return found;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(table.data()); adapter;
         adapter = adapter->Next) {
        NetworkInterface own = describe(*adapter);
        if (!own.addresses.empty()) found.push_back(own);
    }
    return found;
}

} // namespace kelmot
