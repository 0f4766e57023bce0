// The session side of the window's commands: search merge, manual entry, contact
// address, the device list's row texts and the command line.
#include <gtest/gtest.h>

#include "app/DeviceRow.h"
#include "app/LaunchOptions.h"
#include "model/SessionEdits.h"
#include "support/DeviceFixtures.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

TEST(SessionEditsTest, MergeUpdatesOnlyTheContactOfKnownDevicesAndAddsNewOnes) {
    KelmotSettings session;
    session.storeDevice(configuredGateway("00:90:E8:00:00:02", "10.0.0.2"));
    session.storeDevice(configuredGateway("00:90:E8:00:00:09", "10.0.0.9"));
    // Clearing the flag here means the isModified check after the merge reflects only what the
    // merge itself changed.
    session.clearModified();
    // A copy taken before the merge, so the modem accounts can be compared afterwards to show that
    // the merge left them alone.
    const Device before = stored(session, "00:90:E8:00:00:02");

    KelmotSettings found;
    found.storeDevice(gateway("00:90:E8:00:00:03", "127.0.0.13"));
    found.storeDevice(gateway("00:90:E8:00:00:02", "127.0.0.12"));
    found.storeDevice(gateway("00:90:E8:00:00:01", "127.0.0.11"));

    // The search result holds 03, 02 and 01 in that store order, while the session already knows
    // 02 and 09.
    auto steps = SessionEdits::mergeFound(session, found);

    // There is one step per found device, and the steps come back in MAC order 01, 02, 03. Device
    // 09 was not found, so it gets no step, yet it stays in the session with its old contact, as
    // the last line checks. The count of 4 is 02 and 09 plus the new 01 and 03.
    ASSERT_EQ(3u, steps.size());
    EXPECT_EQ("00:90:E8:00:00:01", steps[0].mac.toString());
    EXPECT_FALSE(steps[0].existed);
    EXPECT_EQ("00:90:E8:00:00:02", steps[1].mac.toString());
    EXPECT_TRUE(steps[1].existed);
    EXPECT_FALSE(steps[2].existed);
    EXPECT_TRUE(session.isModified());
    EXPECT_EQ(4u, session.deviceCount());

    // For a known device only the contact address moves to the one the search heard. The
    // configured eth0 address and the accounts stay as the fixture set them.
    Device updated = stored(session, "00:90:E8:00:00:02");
    EXPECT_EQ("127.0.0.12", contactOf(updated));
    NetworkSetting eth;
    ASSERT_TRUE(updated.getNetworkSettings().getInterface("eth0", eth));
    EXPECT_EQ("192.168.1.20", eth.networkIP.toString());
    EXPECT_EQ(before.getModemAccounts(), updated.getModemAccounts());
    EXPECT_EQ("10.0.0.9", contactOf(stored(session, "00:90:E8:00:00:09")));
}

// Merging the same result again reports the device as existing and leaves the session unmodified,
// so the merge marks the session modified only when something really changes.
TEST(SessionEditsTest, MergingTheSameSearchTwiceChangesNothingTheSecondTime) {
    KelmotSettings found;
    found.storeDevice(gateway("00:90:E8:00:00:01", "127.0.0.11"));
    KelmotSettings session;
    SessionEdits::mergeFound(session, found);
    session.clearModified();
    auto steps = SessionEdits::mergeFound(session, found);
    ASSERT_EQ(1u, steps.size());
    EXPECT_TRUE(steps[0].existed);
    EXPECT_FALSE(session.isModified());
}

TEST(SessionEditsTest, EnterDeviceAddsANewGatewayOrMovesAKnownOne) {
    KelmotSettings session;
    session.storeDevice(configuredGateway("00:90:E8:00:00:02", "10.0.0.2"));
    const Device before = stored(session, "00:90:E8:00:00:02");

    // Entering a known MAC moves its contact to the new address but keeps its accounts and both of
    // its configured interfaces.
    ASSERT_TRUE(SessionEdits::enterDevice(session, macOf("00:90:E8:00:00:02"), ipOf("10.1.1.1")));
    Device moved = stored(session, "00:90:E8:00:00:02");
    EXPECT_EQ("10.1.1.1", contactOf(moved));
    EXPECT_EQ(before.getModemAccounts(), moved.getModemAccounts());
    EXPECT_EQ(2u, moved.getNetworkSettings().interfaces().size());

    // An unknown MAC becomes a new DA7110 gateway with a single interface, holding the entered
    // address.
    ASSERT_TRUE(SessionEdits::enterDevice(session, macOf("00:90:E8:00:00:07"), ipOf("10.7.7.7")));
    Device added = stored(session, "00:90:E8:00:00:07");
    EXPECT_EQ("DA7110", added.getType().name());
    EXPECT_EQ("10.7.7.7", contactOf(added));
    EXPECT_EQ(1u, added.getNetworkSettings().interfaces().size());

    // An empty MacAddress is refused while traces are captured, and nothing is added: the count
    // stays at the two devices entered above.
    TraceCapture traces;
    EXPECT_FALSE(SessionEdits::enterDevice(session, MacAddress(), ipOf("10.7.7.7")));
    EXPECT_EQ(2u, session.deviceCount());
}

TEST(SessionEditsTest, RowTexts) {
    // The lower-case MAC is shown upper-case, and the model name comes from the device type.
    DeviceRow row = DeviceRow::of(gateway("00:90:e8:0a:0b:0c", "192.168.1.10"));
    EXPECT_EQ("DA7110", row.model);
    EXPECT_EQ("00:90:E8:0A:0B:0C", row.mac);
    EXPECT_EQ("192.168.1.10", row.address);
    row = DeviceRow::of(gateway("00:90:E8:00:00:01", "", DeviceType::VU4511));
    EXPECT_EQ("VU4511", row.model);
    EXPECT_EQ("0.0.0.0", row.address);
}

// Device 07 is in the last search but not in the session, so it gets no row. Device 02 is in the
// session but missing from the search, so its row has an empty interface and "no".
TEST(SessionEditsTest, TheExportTableSaysWhereTheLastSearchHeardEachDevice) {
    KelmotSettings session;
    session.storeDevice(gateway("00:90:E8:00:00:03", "10.9.9.9"));
    session.storeDevice(gateway("00:90:E8:00:00:01", "192.168.1.10"));
    session.storeDevice(gateway("00:90:E8:00:00:02", ""));
    const LastSearch lastSearch{{macOf("00:90:E8:00:00:01"), {"eth1", false}},
                                {macOf("00:90:E8:00:00:03"), {"eth0,x", true}},
                                {macOf("00:90:E8:00:00:07"), {"eth1", false}}};

    std::vector<CsvFile::Row> table{DeviceRow::csvHeader()};
    for (const DeviceRow& row : DeviceRow::table(session, lastSearch))
        table.push_back(row.csvCells());

    // Rows come out in MAC order, not store order, and lines end in CRLF. The interface text
    // "eth0,x" holds a comma, so it is quoted.
    EXPECT_EQ("Model,MAC Address,IP Address,Interface,Found by last search\r\n"
              "DA7110,00:90:E8:00:00:01,192.168.1.10,eth1,yes\r\n"
              "DA7110,00:90:E8:00:00:02,0.0.0.0,,no\r\n"
              "DA7110,00:90:E8:00:00:03,10.9.9.9,\"eth0,x\",yes\r\n",
              CsvFile::render(table));
    // The second member of a LastSearch entry is true only for 03, and only that row is flagged
    // outsideNetwork.
    const DeviceRow outside = DeviceRow::of(stored(session, "00:90:E8:00:00:03"), lastSearch);
    EXPECT_TRUE(outside.outsideNetwork);
    EXPECT_FALSE(DeviceRow::of(stored(session, "00:90:E8:00:00:01"), lastSearch).outsideNetwork);
}

// The first case gives the defaults: search port 4800, gateway port 6051 and feature level 1. The
// refused cases show a /8 range, a trailing empty item, a two-part address and a host name all
// rejected.
TEST(LaunchOptionsTest, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        const char* searchAddress; // "" when not given
        int searchPort;
        int gatewayPort;
        int level;
        const char* errorHas = ""; // a piece of the refusal
    } cases[] = {
        {{}, true, "", 4800, 6051, 1},
        {{"--search-address", "127.0.0.1", "--search-port", "40000"},
         true,
         "127.0.0.1",
         40000,
         6051,
         1},
        {{"--gateway-port", "6100", "--feature-level", "3"}, true, "", 4800, 6100, 3},
        {{"--search-address", "255.255.255.255"}, true, "255.255.255.255", 4800, 6051, 1},
        {{"--search-address", "10.20.0.0/24, 10.21.0.255,127.0.0.1"},
         true,
         "10.20.0.0/24, 10.21.0.255,127.0.0.1",
         4800,
         6051,
         1},
        {{"--search-address=10.20.0.0/24", "--search-port=40000", "--gateway-port=6100",
          "--feature-level=2"},
         true,
         "10.20.0.0/24",
         40000,
         6100,
         2},
        {{"--search-address", "host.example"}, false, "", 0, 0, 0, "host.example"},
        {{"--search-address", "127.1"}, false, "", 0, 0, 0, "--search-address: '127.1'"},
        {{"--search-address", "10.0.0.0/8"}, false, "", 0, 0, 0, "/16"},
        {{"--search-address", "10.0.0.1,"}, false, "", 0, 0, 0, "empty item"},
        {{"--search-port", "0"}, false, "", 0, 0, 0},
        {{"--gateway-port", "65536"}, false, "", 0, 0, 0},
        {{"--gateway-port", "60x"}, false, "", 0, 0, 0},
        {{"--feature-level", "4"}, false, "", 0, 0, 0},
        {{"--feature-level"}, false, "", 0, 0, 0},
        {{"--verbose"}, false, "", 0, 0, 0},
        {{"--feature-level="}, false, "", 0, 0, 0, "--feature-level"},
        {{"--self-check=1"}, false, "", 0, 0, 0, "--self-check"},
        {{"session.klx"}, false, "", 0, 0, 0, "session.klx"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        LaunchOptions options;
        // This marker value lets a refused parse be checked for leaving the options unchanged, as
        // the failure branch does.
        options.gatewayPort = 1; // untouched on failure
        std::string error;
        // ASSERT stops the test at the first case whose accept or refuse result is wrong, with the
        // error text attached.
        ASSERT_EQ(c.ok, LaunchOptions::parse(c.args, options, error)) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            // errorHas defaults to "", and find("") is 0, so cases without a fragment only need
            // some error text.
            EXPECT_NE(std::string::npos, error.find(c.errorHas)) << error;
            EXPECT_EQ(1, options.gatewayPort);
            continue;
        }
        // searchAddress is optional, so value_or("") turns "not given" into the "" the table uses.
        EXPECT_EQ(c.searchAddress, options.searchAddress.value_or(""));
        EXPECT_EQ(c.searchPort, options.searchPort);
        EXPECT_EQ(c.gatewayPort, options.gatewayPort);
        EXPECT_EQ(c.level, options.featureLevel);
    }
}

TEST(LaunchOptionsTest, FeatureLevelsAboveOneNeedTheOption) {
    LaunchOptions product;
    // The default feature level of 1 enables levels 0 and 1, and every level above needs
    // --feature-level.
    EXPECT_TRUE(product.isFeatureEnabled(0));
    EXPECT_TRUE(product.isFeatureEnabled(1));
    EXPECT_FALSE(product.isFeatureEnabled(2));
    EXPECT_FALSE(product.isFeatureEnabled(3));
    LaunchOptions engineer;
    engineer.featureLevel = 2;
    EXPECT_TRUE(engineer.isFeatureEnabled(2));
    EXPECT_FALSE(engineer.isFeatureEnabled(3));
}

TEST(LaunchOptionsTest, TheDebugListenerPortMovesOnlyWhenGiven) {
    LaunchOptions options;
    std::string error;
    ASSERT_TRUE(LaunchOptions::parse({}, options, error));
    EXPECT_EQ(7723, options.debugPort);
    // The same options object is reused across parses: --debug-port moves only debugPort, and the
    // gateway port stays at its default 6051.
    ASSERT_TRUE(LaunchOptions::parse({"--debug-port", "17723"}, options, error)) << error;
    EXPECT_EQ(17723, options.debugPort);
    EXPECT_EQ(6051, options.gatewayPort);
    // 70000 is above the port range, so the parse is refused and the 17723 from the previous parse
    // stays.
    EXPECT_FALSE(LaunchOptions::parse({"--debug-port", "70000"}, options, error));
    EXPECT_EQ(17723, options.debugPort);
}

TEST(LaunchOptionsTest, SelfCheckAndVersionAreFlagsBesideTheOtherOptions) {
    LaunchOptions options;
    std::string error;
    ASSERT_TRUE(LaunchOptions::parse({}, options, error));
    EXPECT_FALSE(options.selfCheck);
    EXPECT_FALSE(options.versionWanted);
    // A flag that took a value would swallow "--feature-level" here.
    ASSERT_TRUE(LaunchOptions::parse({"--self-check", "--feature-level", "2"}, options, error))
        << error;
    EXPECT_TRUE(options.selfCheck);
    EXPECT_EQ(2, options.featureLevel);
    // Parsing {"--version"} on the object whose selfCheck was just set brings selfCheck back to
    // false, so a flag left out of the arguments does not carry over from an earlier parse.
    ASSERT_TRUE(LaunchOptions::parse({"--version"}, options, error)) << error;
    EXPECT_TRUE(options.versionWanted);
    EXPECT_FALSE(options.selfCheck);
    // Like "--self-check=1" in the table above, the flag takes no "=value" form.
    EXPECT_FALSE(LaunchOptions::parse({"--self-check=yes"}, options, error));
}
