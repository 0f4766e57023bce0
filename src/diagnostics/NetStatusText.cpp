/*
 * Turns each record into its block of lines, formatting the MAC address with snprintf and the
 * other addresses with their own toString.
 */
#include "diagnostics/NetStatusText.h"

#include <cstdio>

#include "platform/PrintableText.h"

namespace kelmot {

std::vector<std::string> NetStatusText::lines(const std::vector<NetStatusRecord>& records) {
    std::vector<std::string> text;
    for (const NetStatusRecord& record : records) {
        const auto& mac = record.mac.raw();
        char macLine[48];
        // Each %02hhX prints one byte as two uppercase hex digits, so the line is 32 characters
        // and fits the 48-byte buffer.
        std::snprintf(macLine, sizeof macLine,
                      "    MAC Addr:  %02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", mac[0], mac[1],
                      mac[2], mac[3], mac[4], mac[5]);
        text.push_back("Name: \t" + printableText(record.name));
        text.push_back("    ipAddress: " + record.address.toString());
        text.push_back("    Netmask:   " + record.mask.toString());
        text.push_back("    Gateway:   " + record.gateway.toString());
        text.push_back(macLine);
        text.emplace_back();
    }
    return text;
}

} // namespace kelmot
