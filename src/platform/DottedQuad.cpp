#include "platform/DottedQuad.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace kelmot {

std::uint32_t inetAddr(const std::string& text) {
    // inet_addr stops at an embedded zero byte; treat such text as unparsable instead.
    if (text.find('\0') != std::string::npos) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(inet_addr(text.c_str()));
}

std::string inetNtoa(std::uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::uint32_t hostToNetwork(std::uint32_t value) { return htonl(value); }
std::uint32_t networkToHost(std::uint32_t value) { return ntohl(value); }

} // namespace kelmot
