// The Connection Sharing page: the choice against the working device, and Retrieve and
// Apply against the emulator's firewall.cfg.
#include <gtest/gtest.h>

#include "model/CGFirewallSettings.h"
#include "pages/FirewallSettingPanel.h"
#include "support/PageFixture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// The text of the box a successful Apply shows; apply() answers it with OK and fails on any other
// box or on none.
const char* const Updated =
    "Firewall config updated. Reboot the gateway for changes to take effect.";

} // namespace

class FirewallPageTest : public PageFixture {
protected:
    // Shows the Connection Sharing page of the frame and returns it; every test checks it for null
    // before use.
    FirewallSettingPanel* page() { return showPage<FirewallSettingPanel>(); }
    // The sharing the working device holds now, which is where the page puts a choice before any
    // Apply.
    CGFirewallSettings stored() { return frame->getWorkingDevice().getFirewallSettings(); }
    void apply(FirewallSettingPanel* p) {
        // Apply runs inside wxTEST_DIALOG, so its confirming box is answered with OK instead of
        // waiting for the user.
        wxTEST_DIALOG(click(p, FirewallSettingPanel::ApplyId),
                      ExpectMessage(wxID_OK, "Firewall config", Updated));
    }
};

TEST_F(FirewallPageTest, TheChoiceIsStoredAtOnceAndSentAsTheDeviceHoldsIt) {
    startGateway();
    FirewallSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->IsEnabled());
    // A fresh gateway starts at the first entry of the choice.
    EXPECT_EQ(0, p->sharedChoice()->GetSelection());

    // Choosing stores at once, with no Apply: entry 2 turns sharing on and names ppp0.
    choose(p->sharedChoice(), 2);
    EXPECT_TRUE(stored().isNatEnabled());
    EXPECT_EQ("ppp0", stored().getSharedIF());
    // The capture starts here, so the two checks below see only the lines that Apply writes.
    LogCapture log;
    apply(p);
    EXPECT_TRUE(log.contains(std::string("Device selected at address ") + Address));
    EXPECT_TRUE(log.contains("Updated network config"));
    // The gateway's firewall.cfg holds one line: NAT, the shared interface and an empty last
    // field.
    EXPECT_EQ("NAT|ppp0|\n", readState("firewall.cfg"));

    // "None" turns sharing off and keeps the interface it named.
    choose(p->sharedChoice(), 1);
    // Entry 1 first makes eth0 the stored interface, so that entry 0 can show it is kept.
    choose(p->sharedChoice(), 0);
    EXPECT_FALSE(stored().isNatEnabled());
    EXPECT_EQ("eth0", stored().getSharedIF());
    apply(p);
    // With sharing off the file names lo, not the eth0 the device still holds.
    EXPECT_EQ("NAT|lo|\n", readState("firewall.cfg"));
}

TEST_F(FirewallPageTest, RetrieveShowsWhatTheGatewayShares) {
    struct Case {
        const char* file;
        // Each file is paired with the entry it shows: eth0 is 1, ppp0 is 2, lo is 0, and wlan0,
        // which the choice has no entry for, also shows 0.
        int shown;
    } cases[] = {{"NAT|eth0|\n", 1}, {"NAT|ppp0|\n", 2}, {"NAT|lo|\n", 0}, {"NAT|wlan0|\n", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The frame is closed and the emulator stopped first, so the seeded file is what the newly
        // started gateway reads.
        closeFrame();
        if (emulator) emulator->stop();
        seedState("firewall.cfg", c.file);
        startGateway();
        FirewallSettingPanel* p = page();
        ASSERT_NE(nullptr, p);
        LogCapture log;
        click(p, FirewallSettingPanel::RetrieveId); // no question on this page
        EXPECT_TRUE(log.contains(std::string("Retrieved network sharing settings for device at ") +
                                 Address));
        EXPECT_EQ(c.shown, p->sharedChoice()->GetSelection());
        // Sent back untouched, an interface the choice cannot show survives.
        apply(p);
        // Even the wlan0 case writes back its file byte for byte.
        EXPECT_EQ(c.file, readState("firewall.cfg"));
    }
}

TEST_F(FirewallPageTest, FailuresAreReportedAndKeepTheSettings) {
    // The gateway answers every request with status 5.
    startFailingGateway();
    FirewallSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    // A choice made before the failure shows what the failed Retrieve leaves in place.
    choose(p->sharedChoice(), 1);
    LogCapture log;
    wxTEST_DIALOG(
        click(p, FirewallSettingPanel::RetrieveId),
        ExpectMessage(wxID_OK, "Connection Sharing config",
                      "Could not retrieve connection sharing config\nthe gateway refused: status 5 "
                      "(Requested class or function is not implemented)"));
    EXPECT_TRUE(log.contains(
        std::string("Failed to retrieve network sharing settings for device at ") + Address));
    EXPECT_TRUE(log.contains("Network sharing config retrieve failed with error 5:"));
    // The failed Retrieve keeps eth0 in the device and entry 1 in the choice.
    EXPECT_EQ("eth0", stored().getSharedIF());
    EXPECT_EQ(1, p->sharedChoice()->GetSelection());
    wxTEST_DIALOG(click(p, FirewallSettingPanel::ApplyId),
                  ExpectMessage(wxID_OK, "Firewall config",
                                "Firewall config failed\nthe gateway refused: status 5 (Requested "
                                "class or function is not implemented)"));
    EXPECT_TRUE(log.contains("Firewall config update failed failed with error 5:"));
}

TEST_F(FirewallPageTest, AnAllZeroMacShowsADisabledPage) {
    // The frame opens with no gateway started and no session loaded.
    openFrame(LaunchOptions());
    FirewallSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    // The refresh is what makes the page look at the working device and disable itself.
    p->refreshView();
    EXPECT_FALSE(p->IsEnabled());
}
