// The interface status as the lines the window and kelmotctl print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/NetStatusText.h"

using namespace kelmot;

namespace {

// The inputs are all well formed, so the fromString results are not checked.
NetStatusRecord record(const std::string& name, const char* address, const char* mask,
                       const char* gateway, const char* mac) {
    NetStatusRecord r;
    r.name = name;
    r.address.fromString(address);
    r.mask.fromString(mask);
    r.gateway.fromString(gateway);
    r.mac.fromString(mac);
    return r;
}

} // namespace

TEST(NetStatusTextTest, FiveLinesAndABlankPerInterface) {
    const std::vector<NetStatusRecord> records = {
        record("eth0", "192.168.1.20", "255.255.255.0", "192.168.1.1", "00:90:e8:0a:0b:0c"),
        record("ppp0", "10.0.0.7", "255.255.255.255", "0.0.0.0", "00:00:00:00:00:00")};
    // The lower-case MAC input comes out in upper case, and the all-zero gateway and MAC print as
    // they are.
    const std::vector<std::string> expected = {"Name: \teth0",
                                               "    ipAddress: 192.168.1.20",
                                               "    Netmask:   255.255.255.0",
                                               "    Gateway:   192.168.1.1",
                                               "    MAC Addr:  00:90:E8:0A:0B:0C",
                                               "",
                                               "Name: \tppp0",
                                               "    ipAddress: 10.0.0.7",
                                               "    Netmask:   255.255.255.255",
                                               "    Gateway:   0.0.0.0",
                                               "    MAC Addr:  00:00:00:00:00:00",
                                               ""};
    EXPECT_EQ(expected, NetStatusText::lines(records));
    // No interfaces give no lines at all, not a lone blank line.
    EXPECT_TRUE(NetStatusText::lines({}).empty());
}

TEST(NetStatusTextTest, NameCannotDriveTheTerminalOrForgeALine) {
    // The name is 20 bytes. It holds an escape sequence, a bell, a newline followed by a fake
    // Name: line, a tab and a trailing backslash.
    const std::string name("e\x1b]0;x\x07\nName: \tfake\\", 20);
    const std::vector<std::string> lines = NetStatusText::lines(
        {record(name, "1.2.3.4", "255.0.0.0", "1.1.1.1", "00:90:E8:00:00:01")});
    // Six lines means the embedded newline did not split the record into extra lines.
    ASSERT_EQ(6u, lines.size());
    // Every control byte, the tab and the backslash inside the name become \xHH. The name then
    // stays on its own line, while the label's own tab is kept.
    EXPECT_EQ("Name: \te\\x1B]0;x\\x07\\x0AName: \\x09fake\\x5C", lines[0]);
}
