#pragma once
// The interface status a gateway reports, as the lines a person reads: the window's Status
// box and kelmotctl's netstatus print the same text.

#include <string>
#include <vector>

#include "protocol/NetStatusRecord.h"

namespace kelmot {

class NetStatusText {
public:
    /// Five lines per interface ("Name: \t" and its name, then its address, mask, gateway
    /// and MAC address, each indented) and an empty line after each. The name is the
    /// gateway's bytes, escaped (printableText), so it cannot drive a terminal or forge a
    /// line.
    static std::vector<std::string> lines(const std::vector<NetStatusRecord>& records);
};

} // namespace kelmot
