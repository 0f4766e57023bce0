// Running a fleet operation over several devices: selection, contact addresses and progress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/FleetRunner.h"
#include "protocol/GatewayMessage.h"
#include "support/DeviceFixtures.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Builds a session by storing each device in the order listed. The first test lists its devices as
// 03, 01, 02, so the address order it expects can only come from selectDevices.
KelmotSettings sessionOf(std::initializer_list<Device> devices) {
    KelmotSettings session;
    for (const Device& device : devices)
        session.storeDevice(device);
    return session;
}

// Turns devices into their MAC texts, so a whole selection is compared as one vector and a failing
// EXPECT_EQ prints readable addresses.
std::vector<std::string> macsOf(const std::vector<Device>& devices) {
    std::vector<std::string> macs;
    for (const Device& device : devices)
        macs.push_back(device.getMac().toString());
    return macs;
}

} // namespace

TEST(FleetRunnerTest, SelectsNamedDevicesOnceInAddressOrder) {
    const KelmotSettings session = sessionOf({fleetDevice("00:90:E8:00:00:03", "127.0.0.13"),
                                              fleetDevice("00:90:E8:00:00:01", "127.0.0.11"),
                                              fleetDevice("00:90:E8:00:00:02", "127.0.0.12")});
    std::vector<Device> devices;
    MacAddress missing;
    // An empty list of MACs selects every stored device, sorted by address even though the session
    // got them as 03, 01, 02.
    ASSERT_TRUE(FleetRunner::selectDevices(session, {}, devices, missing));
    EXPECT_EQ(
        (std::vector<std::string>{"00:90:E8:00:00:01", "00:90:E8:00:00:02", "00:90:E8:00:00:03"}),
        macsOf(devices));

    // Asking for 03, 01, 03 yields two devices. The repeated 03 is kept once, and the result
    // follows address order, not the order asked.
    ASSERT_TRUE(FleetRunner::selectDevices(
        session,
        {macOf("00:90:E8:00:00:03"), macOf("00:90:E8:00:00:01"), macOf("00:90:E8:00:00:03")},
        devices, missing));
    EXPECT_EQ((std::vector<std::string>{"00:90:E8:00:00:01", "00:90:E8:00:00:03"}),
              macsOf(devices));

    // A copy is taken before a call that must fail, so the test can check that a refused selection
    // leaves the output vector as it was.
    std::vector<Device> untouched = devices;
    // 02 is stored but 09 is not. The call fails and names 09 through `missing`, and `devices` is
    // not replaced by a partial list holding 02 alone.
    EXPECT_FALSE(FleetRunner::selectDevices(
        session, {macOf("00:90:E8:00:00:02"), macOf("00:90:E8:00:00:09")}, devices, missing));
    EXPECT_EQ("00:90:E8:00:00:09", missing.toString());
    EXPECT_EQ(macsOf(untouched), macsOf(devices));
}

TEST(FleetRunnerTest, ADeviceWithoutContactAddressFailsAloneAndEveryDeviceIsReported) {
    Device noContact = fleetDevice("00:90:E8:00:00:01", "");
    Device zeroContact = fleetDevice("00:90:E8:00:00:02", "0.0.0.0");
    Device reachable = fleetDevice("00:90:E8:00:00:03", "127.0.0.13", {eth0("10.0.0.5")});
    Ipv4Address address;
    EXPECT_FALSE(FleetRunner::contactAddress(noContact, address));
    // 0.0.0.0 would reach this very PC: never a gateway's address.
    EXPECT_FALSE(FleetRunner::contactAddress(zeroContact, address));
    ASSERT_TRUE(FleetRunner::contactAddress(reachable, address));
    EXPECT_EQ("127.0.0.13", address.toString());

    // Each callback is recorded as "at/total mac status". The recorded list therefore shows one
    // call per device, counted from 1 and in input order.
    std::vector<std::string> progress;
    FleetRunner runner(
        GatewayLink{}, [&](std::size_t at, std::size_t total, const GatewayReport& r) {
            progress.push_back(std::to_string(at) + "/" + std::to_string(total) + " " +
                               r.mac.toString() + " " + std::to_string(r.status));
        });
    // With a single job the devices are handled one after another, which lets the progress strings
    // be compared in a fixed order.
    runner.setJobs(1);
    const auto reports =
        runner.apply({noContact, zeroContact, reachable}, {FleetSection::Network}, true);
    ASSERT_EQ(3u, reports.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(GwStatus::NoConnection, reports[i].status);
        EXPECT_FALSE(reports[i].note.empty());
        EXPECT_TRUE(reports[i].sections.empty()) << "nothing tried without an address";
    }
    EXPECT_EQ(0, reports[2].status);
    // The 15 is GwStatus::NoConnection as printed by std::to_string. The third device reports
    // status 0.
    EXPECT_EQ((std::vector<std::string>{"1/3 00:90:E8:00:00:01 15", "2/3 00:90:E8:00:00:02 15",
                                        "3/3 00:90:E8:00:00:03 0"}),
              progress);
    // firstFailure gives NoConnection, the status the two address-less devices share.
    EXPECT_EQ(GwStatus::NoConnection, firstFailure(reports));

    // diff applies the same address check as apply: a device without an address gets NoConnection
    // and no sections.
    const auto compared = runner.diff({noContact});
    ASSERT_EQ(1u, compared.size());
    EXPECT_EQ(GwStatus::NoConnection, compared[0].status);
    EXPECT_TRUE(compared[0].sections.empty());
}

TEST(FleetRunnerTest, EachAddressIsKeptOnceForItsFirstTargetAndUnknownAddressesAllStay) {
    const auto target = [](const std::string& address, const std::string& mac) {
        FleetRunner::Target made;
        if (!address.empty()) made.address = ipOf(address);
        if (!mac.empty()) made.mac = macOf(mac);
        return made;
    };
    const auto names = [](const std::vector<FleetRunner::Target>& targets) {
        std::vector<std::string> shown;
        for (const FleetRunner::Target& t : targets)
            shown.push_back(t.address.toString() + " " + (t.mac.isZero() ? "-" : t.mac.toString()));
        return shown;
    };
    std::vector<FleetRunner::Target> targets = {
        target("127.0.0.11", ""),
        target("127.0.0.11", ""),
        target("127.0.0.12", "00:90:E8:00:00:02"),
        target("", "00:90:E8:00:00:05"),
        target("127.0.0.11", "00:90:E8:00:00:03"),
        target("", "00:90:E8:00:00:06"),
        target("127.0.0.12", "00:90:E8:00:00:02"),
        target("127.0.0.13", ""),
    };
    const std::vector<FleetRunner::Target> dropped = FleetRunner::dropRepeatedAddresses(targets);
    EXPECT_EQ((std::vector<std::string>{"127.0.0.11 -", "127.0.0.12 00:90:E8:00:00:02",
                                        "0.0.0.0 00:90:E8:00:00:05", "0.0.0.0 00:90:E8:00:00:06",
                                        "127.0.0.13 -"}),
              names(targets));
    EXPECT_EQ((std::vector<std::string>{"127.0.0.11 -", "127.0.0.11 00:90:E8:00:00:03",
                                        "127.0.0.12 00:90:E8:00:00:02"}),
              names(dropped));
}
