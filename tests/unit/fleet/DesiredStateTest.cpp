// What a desired-state document manages, and which fields of a gateway it finds different.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fleet/DesiredState.h"
#include "fleet/StateDocument.h"
#include "model/Device.h"

using namespace kelmot;

namespace {

// The result of fromString is ignored; the helper is only given literal addresses.
Ipv4Address ip(const char* text) {
    Ipv4Address a;
    a.fromString(text);
    return a;
}

// A gateway as it reports itself: static eth0, sharing of lo (off), one window, two slots.
Device gateway() {
    Device device;
    CGNetworkSettings network;
    NetworkSetting eth0;
    eth0.deviceType = "eth";
    eth0.deviceNum = 0;
    // True reads as STATIC: the comparisons below show this gateway as STATIC and a bare Device as
    // DHCP.
    eth0.configType = true;
    eth0.networkIP = ip("10.0.0.5");
    eth0.networkMask = ip("255.255.255.0");
    eth0.networkGateway = ip("10.0.0.1");
    network.setInterface(eth0);
    device.setNetworkSettings(network);
    CGFirewallSettings sharing;
    // NAT is on, but the shared interface is lo. The cases show this pair compared as natEnabled
    // false, since lo counts as off.
    sharing.setNatEnabled(true);
    sharing.setSharedIF("lo");
    device.setFirewallSettings(sharing);
    CGDialTimes times;
    times.clearIntervals();
    // Starts at 120 minutes after midnight for 30 minutes, which the comparisons print as
    // "02:00+30".
    times.addInterval(DialInterval(120, 30));
    device.setDialTimes(times);
    CGApplications apps;
    apps.setEntry(ApplicationEntry{0, true, "appmgr 2.4.1"});
    // Slot 3's reported name carries a size after the file name. A document that names the slot by
    // its file still matches it.
    apps.setEntry(ApplicationEntry{3, true, "meter.pkg (13 bytes)"});
    device.setApplications(apps);
    return device;
}

DesiredState desired(const std::string& text) {
    DesiredState state;
    std::string problem;
    // A parse failure is a non-fatal expectation, so the case then goes on with a
    // default-constructed state.
    EXPECT_TRUE(DesiredState::parse(text, state, problem)) << problem;
    return state;
}

// Formats each change as "section.field: before -> after". An empty before value leaves two
// spaces, as in "sharing.sharedIF:  -> eth1".
std::vector<std::string> fields(const std::vector<StateChange>& changes) {
    std::vector<std::string> out;
    for (const StateChange& c : changes)
        out.push_back(std::string(sectionName(c.section)) + "." + c.field + ": " + c.before +
                      " -> " + c.after);
    return out;
}

TEST(DesiredState, ComparesOnlyWhatTheDocumentGives) {
    const struct {
        const char* name;
        std::string document;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing managed", "{}", {}},
        {"the gateway's own state",
         R"({"network": {"eth0": {"configType": "STATIC", "networkIP": "10.0.0.5",
             "networkMask": "255.255.255.0", "networkGateway": "10.0.0.1"}},
             "sharing": {"natEnabled": true, "sharedIF": "lo"},
             "dialtimes": {"dialType": "interval", "onBootDial": 15,
                           "intervals": [{"start": 120, "duration": 30}]},
             "applications": [{"pkgNum": 0, "active": true, "name": "appmgr 2.4.1"}]})",
         {}},
        {"one field",
         R"({"network": {"eth0": {"networkMask": "255.255.0.0"}}})",
         {"network.eth0.networkMask: 255.255.255.0 -> 255.255.0.0"}},
        {"DHCP leaves the addresses to the lease",
         R"({"network": {"eth0": {"configType": "DHCP", "networkIP": "1.2.3.4"}}})",
         {"network.eth0.configType: STATIC -> DHCP"}},
        {"sharing off already: lo counts as off", R"({"sharing": {"natEnabled": false}})", {}},
        {"sharing on",
         R"({"sharing": {"sharedIF": "eth1"}})",
         {"sharing.natEnabled: false -> true", "sharing.sharedIF:  -> eth1"}},
        {"windows as HH:MM, merged as the gateway would",
         R"({"dialtimes": {"intervals": [{"start": "02:00", "duration": 20},
                                          {"start": "02:10", "duration": 20}]}})",
         {}},
        {"a window moved",
         R"({"dialtimes": {"intervals": [{"start": "23:00", "duration": 120}]}})",
         {"dialtimes.intervals: 02:00+30 -> 23:00+120"}},
        {"a slot named by its file holds it with the size after the name",
         R"({"applications": [{"pkgNum": 3, "file": "/packages/meter.pkg"}]})",
         {}},
        {"a slot named exactly",
         R"({"applications": [{"pkgNum": 3, "name": "meter.pkg"}]})",
         {"applications.pkg3.name: meter.pkg (13 bytes) -> meter.pkg"}},
        {"a missing slot",
         R"({"applications": [{"pkgNum": 7, "file": "C:\\pk\\new.pkg"}]})",
         {"applications.pkg7:  -> active=true name=new.pkg"}},
        {"the active flag",
         R"({"applications": [{"pkgNum": 0, "active": false,
                                                  "name": "appmgr 2.4.1"}]})",
         {"applications.pkg0.active: true -> false"}},
        {"modem accounts are never compared",
         R"({"modem": [{"accountNum": 0, "modemAPN": "internet"}]})",
         {}},
    };
    // Worked merge: the windows 02:00+20 and 02:10+20 overlap and cover 02:00 to 02:30, which is
    // the gateway's 02:00+30, so no change is found.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DesiredState state = desired(c.document);
        EXPECT_EQ(c.expected, fields(state.compare(gateway())));
        // The target built from the document must reach everything the document asks for, so
        // comparing against it again finds no change.
        EXPECT_TRUE(state.compare(state.target(gateway())).empty()) << "once there, nothing to do";
    }
}

TEST(DesiredState, AGatewayWithoutAnEth0RecordGetsOneFromTheDocument) {
    const DesiredState state =
        desired(R"({"network": {"eth0": {"configType": "STATIC", "networkIP": "10.1.0.9"}}})");
    // A default Device has no eth0 record; compare treats the missing record as DHCP.
    const Device bare;
    EXPECT_EQ((std::vector<std::string>{"network.eth0.configType: DHCP -> STATIC"}),
              fields(state.compare(bare)));
    NetworkSetting eth0;
    // The target creates the eth0 record and fills it with the document's address.
    ASSERT_TRUE(state.target(bare).getNetworkSettings().getInterface("eth0", eth0));
    EXPECT_EQ("10.1.0.9", eth0.networkIP.toString());
}

TEST(DesiredState, TheTargetKeepsEverythingTheDocumentLeavesOut) {
    const Device current = gateway();
    // Only sharedIF is given, so NAT, dial times, applications and network must come from current
    // unchanged.
    const Device target = desired(R"({"sharing": {"sharedIF": "eth0"}})").target(current);
    EXPECT_EQ("eth0", target.getFirewallSettings().getSharedIF());
    EXPECT_TRUE(target.getFirewallSettings().isNatEnabled());
    EXPECT_EQ(current.getDialTimes(), target.getDialTimes());
    EXPECT_EQ(current.getApplications(), target.getApplications());
    EXPECT_EQ(current.getNetworkSettings(), target.getNetworkSettings());
}

TEST(DesiredState, AStateDocumentReadsBackAsAStateWithNothingToChange) {
    // The state sits inside a report with schema and result fields around it. parse reads the
    // state and also takes the mac from the report.
    StateDocument::Json report{{"schema", "kelmot/1"},  {"command", "state"},
                               {"address", "10.0.0.5"}, {"mac", "00:90:E8:00:00:01"},
                               {"result", 0},           {"resultText", "No error"}};
    report["state"] =
        StateDocument::document(gateway(), {FleetSection::Network, FleetSection::Sharing,
                                            FleetSection::DialTimes, FleetSection::Applications});
    const DesiredState state = desired(report.dump());
    ASSERT_TRUE(state.mac.has_value());
    EXPECT_EQ("00:90:E8:00:00:01", state.mac->toString());
    EXPECT_TRUE(state.compare(gateway()).empty());
    // Matches the four sections passed to StateDocument::document.
    EXPECT_EQ(4u, state.readableSections().size());

    // A null state is treated as a failed read, and the problem says so.
    report["state"] = nullptr;
    DesiredState refused;
    std::string problem;
    EXPECT_FALSE(DesiredState::parse(report.dump(), refused, problem));
    EXPECT_NE(std::string::npos, problem.find("failed read")) << problem;
}

TEST(DesiredState, RefusesWhatItCannotManageNamingTheMember) {
    const struct {
        std::string document;
        std::string problem;
    } cases[] = {
        {"", "it is not a JSON document"},
        {std::string("{\"sharing\": {\"sharedIF\": \"\xff\"}}"), "it is not a JSON document"},
        {"[]", "the document: must be a JSON object"},
        {R"({"network": {"eth0": {"configType": "static"}}})",
         "network.eth0.configType: must be STATIC or DHCP"},
        {R"({"sharing": {"natEnabled": "yes"}})", "sharing.natEnabled: must be true or false"},
        {R"({"dialtimes": {"intervals": [{"start": 1440, "duration": 5}]}})",
         "dialtimes.intervals[0].start: 1440 is outside 0 to 1439"},
        {R"({"dialtimes": {"intervals": [{"start": "24:00", "duration": 5}]}})",
         "dialtimes.intervals[0].start: '24:00' is not a time of day"},
        {R"({"dialtimes": {"intervals": [{"start": 0}]}})",
         "dialtimes.intervals[0]: needs both start and duration"},
        {R"({"dialtimes": {"onBootDial": 1e3}})", "dialtimes.onBootDial: must be a whole number"},
        {R"({"dialtimes": {"onBootDial": 18446744073709551615}})",
         "dialtimes.onBootDial: must be from 0 to 15"},
        {R"({"applications": [{"pkgNum": 1, "name": "a"}, {"pkgNum": 1, "name": "b"}]})",
         "applications[1]: slot 1 is listed twice"},
        {R"({"applications": [{"pkgNum": 256, "name": "a"}]})",
         "applications[0].pkgNum: 256 is outside 0 to 255"},
        {R"({"applications": [{"pkgNum": 2}]})", "applications[0]: needs a name or a file"},
        {R"({"modem": [{"accountNum": 4}]})", "modem[0].accountNum: 4 is outside 0 to 3"},
        {R"({"modem": [{"accountNum": 0, "modemPasswd": "x"}]})",
         "modem[0]: unknown member 'modemPasswd'"},
        {R"({"mac": "00:90"})", "mac: '00:90' is not a MAC address"},
    };
    // Each problem must start with the expected text (find returns 0), so anything after that
    // prefix is free. 1440 fails because minutes run from 0 to 1439, and the largest 64-bit
    // unsigned value must also be refused as out of range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        DesiredState state;
        std::string problem;
        EXPECT_FALSE(DesiredState::parse(c.document, state, problem));
        EXPECT_EQ(0u, problem.find(c.problem)) << problem;
    }
}

} // namespace
