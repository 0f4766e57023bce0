/*
 * Wraps the system's address-to-text and byte-order calls. Dotted text is parsed by hand, one
 * octet at a time, into a host-order value.
 */
#include "platform/DottedQuad.h"

#ifdef _WIN32
#include "platform/Windows_win.h"
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace kelmot {

std::string inetNtoa(std::uint32_t networkOrder) {
    in_addr address{};
    address.s_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

std::uint32_t hostToNetwork(std::uint32_t value) {
    return htonl(value);
}
std::uint32_t networkToHost(std::uint32_t value) {
    return ntohl(value);
}

bool parseDottedQuad(const std::string& text, std::uint32_t& hostOrder) {
    std::uint32_t value = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return false;
            ++at;
        }
        const std::size_t start = at;
        unsigned number = 0;
        // At most three digits are taken, so "1234" stops after "123" and then fails on the
        // missing dot or the trailing text.
        while (at < text.size() && at - start < 3 && text[at] >= '0' && text[at] <= '9')
            number = number * 10 + static_cast<unsigned>(text[at++] - '0');
        if (at == start || number > 255) return false;
        value = (value << 8) | number;
    }
    if (at != text.size()) return false;
    hostOrder = value;
    return true;
}

} // namespace kelmot
