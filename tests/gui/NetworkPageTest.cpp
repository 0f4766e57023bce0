// The Network page and the network settings check: the address check's boxes, the page's
// fields against the working device, and Retrieve and Apply against the emulator.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/toplevel.h>

#include "pages/AddressCheck.h"
#include "pages/NetworkSettingPanel.h"
#include "pages/NetworkValidateDialog.h"
#include "support/PageFixture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

const char* const Good = "Network settings are valid.";

// Scans wxTopLevelWindows and returns the first validation dialog, or null when none is open.
NetworkValidateDialog* checkDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<NetworkValidateDialog*>(window)) return dialog;
    return nullptr;
}

// EXPECT rather than ASSERT. A missing eth0 record fails the test but still returns a default
// NetworkSetting.
NetworkSetting lanRecord(const Device& device) {
    NetworkSetting record;
    EXPECT_TRUE(device.getNetworkSettings().getInterface("eth0", record));
    return record;
}

} // namespace

class NetworkPageTest : public PageFixture {
protected:
    // The empty body means PageFixture::SetUp does not run for these tests.
    void SetUp() override {}

    NetworkSettingPanel* page() { return showPage<NetworkSettingPanel>(); }

    void typeStatic(NetworkSettingPanel* p, const char* ip, const char* mask, const char* gw) {
        pickRadio(p, NetworkSettingPanel::StaticId);
        type(p->ipEntry(), ip);
        type(p->maskEntry(), mask);
        type(p->gatewayEntry(), gw);
    }
};

TEST_F(NetworkPageTest, TheCheckDialogShowsTheFirstFailingTestsBox) {
    openFrame(LaunchOptions());
    NetworkValidateDialog* dialog = checkDialog();
    ASSERT_NE(nullptr, dialog);
    EXPECT_EQ("Check Network Settings", dialog->GetTitle());
    enum Question { NoQuestion, AnswerYes, AnswerNo };
    struct Case {
        const char *ip, *mask, *gateway;
        Question question;
        const char* box; // nullptr: nothing after the question
    } cases[] = {
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", NoQuestion, Good},
        {"0.0.0.0", "255.255.255.0", "0.0.0.0", NoQuestion, addressFaultText(AddressFault::ZeroIp)},
        {"192.168.1.10", "255.255.255.0", "192.168.2.1", NoQuestion,
         addressFaultText(AddressFault::OtherNetwork)},
        {"10.0.0.5", "255.0.255.0", "10.0.0.1", NoQuestion,
         addressFaultText(AddressFault::BadMask)},
        {"192.168.1.0", "255.255.255.0", "192.168.1.1", NoQuestion,
         addressFaultText(AddressFault::IpIsNetwork)},
        {"192.168.1.255", "255.255.255.0", "192.168.1.1", NoQuestion,
         addressFaultText(AddressFault::IpIsBroadcast)},
        {"10.0.0.5", "0.0.0.0", "192.168.1.1", AnswerYes, Good},
        {"10.0.0.5", "0.0.0.0", "192.168.1.1", AnswerNo, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " " + c.mask + " " + c.gateway);
        type(dialog->ipEntry(), c.ip);
        type(dialog->maskEntry(), c.mask);
        type(dialog->gatewayEntry(), c.gateway);
        // A pointer comparison that works because the passing cases reuse the Good pointer itself.
        // For AnswerNo the caption is never used.
        const std::string caption = c.box == Good ? "Settings are Good" : "Error";
        auto verify = [&] { click(dialog, NetworkValidateDialog::VerifyId); };
        if (c.question == NoQuestion) {
            wxTEST_DIALOG(verify(), ExpectMessage(wxID_OK, caption, c.box));
        } else if (c.question == AnswerYes) {
            // Answering Yes lets the check go on to a second box.
            wxTEST_DIALOG(verify(), ExpectMessage(wxID_YES, "Error", zeroMaskQuestion()),
                          ExpectMessage(wxID_OK, caption, c.box));
        } else {
            // Answering No ends the check with no further box.
            wxTEST_DIALOG(verify(), ExpectMessage(wxID_NO, "Error", zeroMaskQuestion()));
        }
    }
    // The check touches no device.
    EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
}

TEST_F(NetworkPageTest, ShowsAndStoresTheLanRecordOfTheWorkingDevice) {
    openFrame(LaunchOptions());
    loadSession({configuredGateway(Mac, Address), gateway("00:90:E8:00:00:02", "127.0.6.2")});
    selectRow(0);
    NetworkSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(p->IsEnabled());
    EXPECT_EQ("192.168.1.20", shown(p->ipEntry()));
    EXPECT_EQ("255.255.255.0", shown(p->maskEntry()));
    // field(0) is the first octet's control. It is enabled because the record is static.
    EXPECT_TRUE(p->ipEntry()->field(0)->IsEnabled());
    // Filling the fields stored nothing: the record is still the session's.
    Device stored;
    ASSERT_TRUE(frame->getSession().findDevice(macOf(Mac), stored));
    // The working device's record still equals the session's copy, so showing the page wrote
    // nothing.
    EXPECT_EQ(lanRecord(stored), lanRecord(frame->getWorkingDevice()));

    type(p->gatewayEntry(), "192.168.1.254");
    // Typing writes straight through to the working device's eth0 record.
    EXPECT_EQ("192.168.1.254", lanRecord(frame->getWorkingDevice()).networkGateway.toString());
    pickRadio(p, NetworkSettingPanel::DhcpId);
    // configType is false for DHCP and true for Static.
    EXPECT_FALSE(lanRecord(frame->getWorkingDevice()).configType);
    EXPECT_FALSE(p->ipEntry()->field(0)->IsEnabled());
    EXPECT_FALSE(p->FindWindow(NetworkSettingPanel::VerifyId)->IsEnabled());
    pickRadio(p, NetworkSettingPanel::StaticId);
    EXPECT_TRUE(lanRecord(frame->getWorkingDevice()).configType);
    EXPECT_TRUE(p->gatewayEntry()->field(3)->IsEnabled());

    // A device without a LAN record shows the defaults; they become its record only
    // once the user edits them, so looking leaves the session as it was.
    selectRow(1);
    NetworkSetting none;
    EXPECT_FALSE(frame->getWorkingDevice().getNetworkSettings().getInterface("eth0", none));
    EXPECT_EQ("0.0.0.0", shown(p->ipEntry()));
    pickRadio(p, NetworkSettingPanel::StaticId);
    const NetworkSetting created = lanRecord(frame->getWorkingDevice());
    // Editing creates the record with deviceType "eth".
    EXPECT_EQ("eth", created.deviceType);
    EXPECT_TRUE(created.configType);
}

TEST_F(NetworkPageTest, AnAllZeroMacShowsADisabledPage) {
    openFrame(LaunchOptions());
    NetworkSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    p->refreshView();
    EXPECT_FALSE(p->IsEnabled());
}

TEST_F(NetworkPageTest, RetrieveAsksFirstAndFillsTheRecordFromTheGateway) {
    startGateway();
    NetworkSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    const char* const question =
        "If you have entered settings for this interface they will be overwritten. Continue?";
    {
        LogCapture log;
        wxTEST_DIALOG(click(p, NetworkSettingPanel::RetrieveId),
                      ExpectMessage(wxID_NO, "Confirm", question));
        // Declining sends no request and does not even select the device.
        EXPECT_EQ("", nextRequest());
        EXPECT_FALSE(log.contains("Device selected"));
    }
    LogCapture log;
    wxTEST_DIALOG(click(p, NetworkSettingPanel::RetrieveId),
                  ExpectMessage(wxID_YES, "Confirm", question));
    EXPECT_TRUE(log.contains(std::string("Device selected at address ") + Address));
    EXPECT_TRUE(log.contains(std::string("Retrieved network settings for device at ") + Address));
    // The emulator's factory addressing of its LAN port.
    const NetworkSetting record = lanRecord(frame->getWorkingDevice());
    // The retrieved address is the emulator's contact address. The mask and gateway are its
    // factory values.
    EXPECT_EQ(Address, record.networkIP.toString());
    EXPECT_EQ("255.0.0.0", record.networkMask.toString());
    EXPECT_EQ("127.0.0.1", record.networkGateway.toString());
    EXPECT_EQ("255.0.0.0", shown(p->maskEntry()));
    // The field's enabled state follows the retrieved configType: enabled when static.
    EXPECT_EQ(record.configType, p->ipEntry()->field(0)->IsEnabled());
}

TEST_F(NetworkPageTest, AFailedRetrieveKeepsTheRecord) {
    startFailingGateway();
    NetworkSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    typeStatic(p, "192.168.1.10", "255.255.255.0", "192.168.1.1");
    const NetworkSetting before = lanRecord(frame->getWorkingDevice());
    LogCapture log;
    wxTEST_DIALOG(click(p, NetworkSettingPanel::RetrieveId),
                  ExpectMessage(wxID_YES, "Confirm",
                                "If you have entered settings for this interface they will be "
                                "overwritten. Continue?"),
                  ExpectMessage(wxID_OK, "Network config",
                                "Could not retrieve network config\nthe gateway refused: status 5 "
                                "(Requested class or function is not implemented)"));
    EXPECT_TRUE(
        log.contains(std::string("Failed to retrieve network settings for device at ") + Address));
    EXPECT_TRUE(log.contains("Network config retrieve failed with error 5:")) << log.text();
    // The failure leaves the typed static record intact, and the page still shows it.
    EXPECT_EQ(before, lanRecord(frame->getWorkingDevice()));
    EXPECT_EQ("192.168.1.10", shown(p->ipEntry()));
}

TEST_F(NetworkPageTest, ApplySendsCheckedStaticSettingsAndDhcpUnchecked) {
    startGateway();
    NetworkSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    const char* const updated =
        "Network config updated. Reboot the gateway for changes to take effect.";

    // Refused static values send nothing.
    typeStatic(p, "192.168.1.10", "255.255.255.0", "192.168.2.1");
    wxTEST_DIALOG(click(p, NetworkSettingPanel::ApplyId),
                  ExpectMessage(wxID_OK, "Error", addressFaultText(AddressFault::OtherNetwork)));
    EXPECT_EQ("", nextRequest());

    type(p->gatewayEntry(), "192.168.1.1");
    {
        LogCapture log;
        wxTEST_DIALOG(click(p, NetworkSettingPanel::ApplyId),
                      ExpectMessage(wxID_OK, "Network config", updated));
        EXPECT_TRUE(log.contains("Updated network config"));
    }
    // The emulator's eth0.cfg holds one "key value" line for each setting, in this order.
    EXPECT_EQ("mode static\naddress 192.168.1.10\nnetmask 255.255.255.0\ngateway 192.168.1.1\n",
              readState("eth0.cfg"));

    // DHCP goes out whatever the fields hold.
    pickRadio(p, NetworkSettingPanel::DhcpId);
    // A zero address would fail the ZeroIp check under Static. DHCP skips the check.
    type(p->ipEntry(), "0.0.0.0");
    wxTEST_DIALOG(click(p, NetworkSettingPanel::ApplyId),
                  ExpectMessage(wxID_OK, "Network config", updated));
    // rfind with position 0 only tests that the file begins with "mode dhcp\n". The lines after it
    // are not checked.
    EXPECT_EQ(0u, readState("eth0.cfg").rfind("mode dhcp\n", 0)) << readState("eth0.cfg");
}

TEST_F(NetworkPageTest, AFailedApplyIsReportedAndKeepsTheEntries) {
    startFailingGateway();
    NetworkSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    typeStatic(p, "192.168.1.10", "255.255.255.0", "192.168.1.1");
    LogCapture log;
    wxTEST_DIALOG(click(p, NetworkSettingPanel::ApplyId),
                  ExpectMessage(wxID_OK, "Network config",
                                "Network config failed\nthe gateway refused: status 5 (Requested "
                                "class or function is not implemented)"));
    EXPECT_TRUE(log.contains("Network config update failed failed with error 5:")) << log.text();
    // The typed entries survive the failure.
    EXPECT_EQ("192.168.1.10", shown(p->ipEntry()));
}

TEST_F(NetworkPageTest, WithoutAContactAddressNothingIsSent) {
    startGateway();
    // This device has an empty address, so there is nowhere to send to.
    loadSession({gateway("00:90:E8:00:00:03", "")});
    selectRow(1);
    NetworkSettingPanel* p = page();
    ASSERT_NE(nullptr, p);
    LogCapture log;
    click(p, NetworkSettingPanel::ApplyId); // DHCP: no check, no box
    // The page logs that no device is selected and sends no request.
    EXPECT_TRUE(log.contains("No device selected"));
    EXPECT_EQ("", nextRequest());
}
