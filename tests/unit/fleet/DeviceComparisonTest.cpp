// Comparing a session's device with what its gateway reports, section by section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/DeviceComparison.h"
#include "support/DeviceFixtures.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

using Differences = std::vector<FieldDifference>;

// Builds a sharing setting from the only two fields the sharing cases vary: the NAT flag and the
// shared interface.
CGFirewallSettings sharingOf(bool on, const std::string& interface) {
    CGFirewallSettings sharing;
    sharing.setNatEnabled(on);
    sharing.setSharedIF(interface);
    return sharing;
}

// Adds the windows in the order given. The utc argument sets only the display flag, which the
// dial-times test expects the comparison to ignore.
CGDialTimes schedule(std::initializer_list<DialInterval> windows, bool utc = true) {
    CGDialTimes times;
    times.setDisplayInUTC(utc);
    for (const DialInterval& window : windows)
        times.addInterval(window);
    return times;
}

// Builds one application slot. Its pkgNum is the number that appears in difference names such as
// "pkg1.name" and "pkg7".
ApplicationEntry slot(std::uint32_t number, bool active, const std::string& name) {
    ApplicationEntry entry;
    entry.pkgNum = number;
    entry.active = active;
    entry.name = name;
    return entry;
}

} // namespace

// Each expected difference is a field name, then the session's value, then the gateway's value, in
// the order the comparison lists them. In the mask-and-router case, networkMask comes before
// networkGateway.
TEST(DeviceComparisonTest, NetworkReportsExactlyTheChangedFields) {
    struct Case {
        const char* what;
        NetworkSetting session;
        NetworkSetting gateway;
        Differences expected;
    };
    const std::vector<Case> cases = {
        {"same static record", eth0("10.0.0.5"), eth0("10.0.0.5"), {}},
        {"address moved",
         eth0("10.0.0.5"),
         eth0("10.0.0.9"),
         {{"networkIP", "10.0.0.5", "10.0.0.9"}}},
        {"mask and router",
         eth0("10.0.0.5", "255.255.255.0", "10.0.0.1"),
         eth0("10.0.0.5", "255.255.0.0", "10.0.0.254"),
         {{"networkMask", "255.255.255.0", "255.255.0.0"},
          {"networkGateway", "10.0.0.1", "10.0.0.254"}}},
        // Record equality ignores the mode; a comparison for drift must not.
        {"static turned DHCP", eth0("10.0.0.5"), eth0(), {{"configType", "STATIC", "DHCP"}}},
        {"DHCP turned static", eth0(), eth0("10.0.0.5"), {{"configType", "DHCP", "STATIC"}}},
    };
    // The case text is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DeviceComparison::network(c.session, c.gateway)) << c.what;

    // Under DHCP the addresses are the gateway's lease, not configuration.
    NetworkSetting leased = eth0();
    // Gives the DHCP record a leased address. The empty result shows that addresses are not
    // compared once both records use DHCP.
    leased.networkIP = ipOf("192.168.7.33");
    EXPECT_TRUE(DeviceComparison::network(eth0(), leased).empty());
}

TEST(DeviceComparisonTest, SharingComparesWhatTakesEffect) {
    struct Case {
        const char* what;
        CGFirewallSettings session;
        CGFirewallSettings gateway;
        Differences expected;
    };
    // With NAT off, the interface does not count, on either side. Turning sharing on reports both
    // natEnabled and sharedIF. With sharing on at both ends, only the interface is reported.
    const std::vector<Case> cases = {
        // A gateway reads back NAT|lo| for "no sharing" as sharing of the loopback interface.
        {"off against lo", sharingOf(false, ""), sharingOf(true, "lo"), {}},
        {"off keeps a stale interface", sharingOf(false, "ppp0"), sharingOf(false, ""), {}},
        {"turned on",
         sharingOf(false, ""),
         sharingOf(true, "eth0"),
         {{"natEnabled", "false", "true"}, {"sharedIF", "", "eth0"}}},
        {"other interface",
         sharingOf(true, "ppp0"),
         sharingOf(true, "eth0"),
         {{"sharedIF", "ppp0", "eth0"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, DeviceComparison::sharing(c.session, c.gateway)) << c.what;
}

TEST(DeviceComparisonTest, DialTimesCompareTheScheduleInUtcWhateverTheDisplay) {
    // Both sides hold the same two intervals, in opposite order and with different display flags.
    // The empty result shows that the comparison ignores both the interval order and the display
    // setting.
    const CGDialTimes session = schedule({DialInterval(1380, 120), DialInterval(480, 60)}, false);
    EXPECT_TRUE(DeviceComparison::dialTimes(
                    session, schedule({DialInterval(480, 60), DialInterval(1380, 120)}, true))
                    .empty());

    // Changes one interval's length, the boot dial and the dial type together. The session's
    // untouched values read as "interval" and "15". Intervals print sorted, as a start time plus
    // minutes: 480 gives 08:00 and 1380 gives 23:00.
    CGDialTimes changed = schedule({DialInterval(480, 90), DialInterval(1380, 120)});
    changed.setOnBootDial(3);
    changed.setDialType(false);
    EXPECT_EQ((Differences{{"dialType", "interval", "always"},
                           {"onBootDial", "15", "3"},
                           {"intervals", "08:00+60 23:00+120", "08:00+90 23:00+120"}}),
              DeviceComparison::dialTimes(session, changed));
}

// Slot 0 matches and slot 1 differs only by name. Slot 2 differs only by active, and slot 7 exists
// only at the gateway. A differing field is named pkgN.field. A slot missing on one side becomes a
// single entry, empty on that side and "active=... name=..." on the other.
TEST(DeviceComparisonTest, ApplicationsNameEachSlotThatDiffers) {
    CGApplications session, gateway;
    session.setEntry(slot(0, true, "appmgr 2.4.1"));
    session.setEntry(slot(1, true, "dialer 1.9.0"));
    session.setEntry(slot(2, false, "proxy 1.2.3"));
    gateway.setEntry(slot(0, true, "appmgr 2.4.1"));
    gateway.setEntry(slot(1, true, "dialer 2.0.0"));
    gateway.setEntry(slot(2, true, "proxy 1.2.3"));
    gateway.setEntry(slot(7, true, "upload.pkg"));
    EXPECT_EQ((Differences{{"pkg1.name", "dialer 1.9.0", "dialer 2.0.0"},
                           {"pkg2.active", "false", "true"},
                           {"pkg7", "", "active=true name=upload.pkg"}}),
              DeviceComparison::applications(session, gateway));
    // Swapping the arguments swaps the sides. The gateway-only slot now carries its text as the
    // session value, and it is still listed last, after slots 1 and 2.
    const Differences reverse = DeviceComparison::applications(gateway, session);
    ASSERT_EQ(3u, reverse.size());
    EXPECT_EQ((FieldDifference{"pkg7", "active=true name=upload.pkg", ""}), reverse.back());
}

TEST(DeviceComparisonTest, NetworkNeedsAnEth0RecordInTheSession) {
    // A device with no network records. nothingToCompare gives a non-empty reason for it, and
    // compare returns false.
    const Device searched = fleetDevice("00:90:E8:00:00:01", "127.0.0.11");
    const Device reported = fleetDevice("00:90:E8:00:00:01", "127.0.0.11", {eth0("10.0.0.5")});
    // Pre-filled, so the test can see that a successful compare replaces the list rather than
    // appending to it.
    Differences differences = {{"stale", "", ""}};
    EXPECT_FALSE(DeviceComparison::nothingToCompare(FleetSection::Network, searched).empty());
    EXPECT_FALSE(DeviceComparison::compare(FleetSection::Network, searched, reported, differences));

    EXPECT_TRUE(DeviceComparison::nothingToCompare(FleetSection::Network, reported).empty());
    ASSERT_TRUE(DeviceComparison::compare(FleetSection::Network, reported, reported, differences));
    EXPECT_TRUE(differences.empty()) << "the stale entry is replaced";
    // The contact address is the tool's own record, not something a gateway reports.
    const Device movedContact = fleetDevice("00:90:E8:00:00:01", "127.0.0.99", {eth0("10.0.0.5")});
    // The two devices differ only in their contact address, and the empty result keeps that
    // address out of the network comparison.
    ASSERT_TRUE(
        DeviceComparison::compare(FleetSection::Network, reported, movedContact, differences));
    EXPECT_TRUE(differences.empty());
}
