// The Applications page: slots shown from the device, Check Current and Update Firmware
// against the emulator, and the file dialog's remembered place per slot.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "model/CGApplications.h"
#include "pages/APSettingPanel.h"
#include "support/PageFixture.h"

using namespace kelmot;
using namespace kelmot::test;

class ApplicationsPageTest : public PageFixture {
protected:
    // Brings the Applications page forward through the fixture and returns it, so controls that
    // need a shown page can be driven.
    APSettingPanel* page() { return showPage<APSettingPanel>(); }
    // Sends the Check Current button's command to the panel, so the real click handler runs.
    void checkCurrent(APSettingPanel* p) { click(p, APSettingPanel::CheckId); }
};

// Before any session the panel shows capitalised "Unknown" and an empty start-at-boot field; once
// a device is selected, an unreported slot shows lowercase "unknown" and "Yes". The test pins that
// difference.
TEST_F(ApplicationsPageTest, StartsOnApplication1AndShowsDefaultsForUnreportedSlots) {
    openFrame(LaunchOptions());
    APSettingPanel* p = findPage<APSettingPanel>();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ("Application 1", p->slotChoice()->GetStringSelection());
    EXPECT_EQ("Unknown", p->versionField()->GetValue());
    EXPECT_EQ("", p->startAtBootField()->GetValue());
    // The page is shown before its enabled state is read.
    page();
    EXPECT_FALSE(p->IsEnabled()); // all-zero MAC

    // Selecting row 0 makes the gateway the working device, so its MAC is no longer zero and the
    // panel turns on.
    loadSession({gateway(Mac, Address)});
    selectRow(0);
    EXPECT_TRUE(p->IsEnabled());
    EXPECT_EQ("unknown", p->versionField()->GetValue());
    EXPECT_EQ("Yes", p->startAtBootField()->GetValue());
}

// One check fills every reported slot at once. Changing the slot afterwards only redraws from what
// was retrieved and sends no further request.
TEST_F(ApplicationsPageTest, CheckCurrentFillsTheSlotsFromTheGateway) {
    startGateway();
    APSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    LogCapture log;
    checkCurrent(p);
    EXPECT_TRUE(log.contains("Retrieving application status"));
    EXPECT_TRUE(log.contains("Retrieved application status"));
    EXPECT_EQ("meter-reader 3.0.2", p->versionField()->GetValue());
    // The choice is driven by index, so 2 is the third entry of the slot list.
    choose(p->slotChoice(), 2);
    EXPECT_EQ("proxy 1.2.3", p->versionField()->GetValue());
    EXPECT_EQ("No", p->startAtBootField()->GetValue());
    // After a successful check, a slot the gateway did not report falls back to the same defaults
    // as a freshly selected device.
    choose(p->slotChoice(), 7); // not reported
    EXPECT_EQ("unknown", p->versionField()->GetValue());
    EXPECT_EQ("Yes", p->startAtBootField()->GetValue());
}

TEST_F(ApplicationsPageTest, AFailedCheckKeepsTheEntries) {
    startFailingGateway();
    APSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    // A copy is taken before the check, so the equality below proves the failed check wrote
    // nothing into the working device.
    const CGApplications before = frame->getWorkingDevice().getApplications();
    LogCapture log;
    // wxTEST_DIALOG runs the click and expects exactly this one message box, answered with OK. The
    // gateway's status code 5 and its text are carried into the box.
    wxTEST_DIALOG(checkCurrent(p),
                  ExpectMessage(wxID_OK, "Status",
                                "Could not retrieve status.\nthe gateway refused: status 5 "
                                "(Requested class or function is not implemented)"));
    EXPECT_TRUE(log.contains("Application status check failed with error 5:"));
    EXPECT_EQ(before, frame->getWorkingDevice().getApplications());
}

TEST_F(ApplicationsPageTest, UpdateFirmwareRemembersThePlacePerSlotAndUploads) {
    startGateway();
    APSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    // The package's bytes are written into the scratch folder, so the upload can be compared with
    // what the emulator stored.
    directory.write("dialer.mdm", "dialer package");
    choose(p->slotChoice(), 1);
    // The next file dialog is answered with this path, so no real dialog opens.
    answerChooser(directory.path("dialer.mdm"));
    LogCapture log;
    wxTEST_DIALOG(
        click(p, APSettingPanel::UpdateId),
        ExpectMessage(wxID_OK, "Application Update", "Application updated. Device will reboot."));
    EXPECT_TRUE(log.contains("Updating package Modem Dialer"));
    EXPECT_TRUE(log.contains("File is \"" + directory.path("dialer.mdm") + "\""));
    EXPECT_TRUE(log.contains("Updated application"));
    // The emulator's stored slot-1 file must hold the exact bytes that were picked.
    EXPECT_EQ("dialer package", readState("slot-1.pkg"));
    ASSERT_EQ(1u, chooserRequests.size());
    EXPECT_EQ("Select a file to open", chooserRequests[0].message);
    EXPECT_EQ("Modem Dialer Firmware (.mdm)|*.mdm", chooserRequests[0].wildcard);
    // On the first pick for a slot there is no remembered file name.
    EXPECT_EQ("", chooserRequests[0].fileName);

    // Cancelled: nothing sent, no box; slot 1 starts where the last pick was.
    answerChooser(std::nullopt);
    click(p, APSettingPanel::UpdateId);
    ASSERT_EQ(2u, chooserRequests.size());
    EXPECT_EQ("dialer.mdm", chooserRequests[1].fileName);
    // The second dialog for slot 1 starts in the folder of the earlier pick.
    EXPECT_EQ(wxFileName(directory.path("dialer.mdm")).GetPath(), chooserRequests[1].directory);
    choose(p->slotChoice(), 2);
    answerChooser(std::nullopt);
    click(p, APSettingPanel::UpdateId);
    ASSERT_EQ(3u, chooserRequests.size());
    // Slot 2 keeps its own memory, which is empty because nothing was picked there.
    EXPECT_EQ("", chooserRequests[2].fileName);
    EXPECT_EQ("", chooserRequests[2].directory);
}

TEST_F(ApplicationsPageTest, AFailedUploadIsReported) {
    startFailingGateway();
    APSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    directory.write("app.ap", "app");
    answerChooser(directory.path("app.ap"));
    LogCapture log;
    wxTEST_DIALOG(click(p, APSettingPanel::UpdateId),
                  ExpectMessage(wxID_OK, "Application Update",
                                "Application updated failed.\nthe gateway refused: status 5 "
                                "(Requested class or function is not implemented)"));
    // The log records the numeric error code that the message box also shows.
    EXPECT_TRUE(log.contains("Application update failed with error 5:"));
}
