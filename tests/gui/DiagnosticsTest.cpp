// Network Details, Reboot Gateway and System Details against the emulator, and against
// a gateway that never answers.
#include <gtest/gtest.h>

#include <memory>

#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "diagnostics/SystemStatusDialog.h"
#include "support/DeviceFixtures.h"
#include "support/Emulator.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Drives the frame's three diagnostics commands against one emulated gateway and checks the log
// lines, message boxes and status window each one produces. Every test first calls startGateway,
// which launches the emulator, points the window's gateway port at it and selects the single
// device row. Extra emulator options add faults that make the gateway answer a byte at a time or
// not at all. The tests then read the emulator's output to tell whether any request reached it.
const char* const Mac = "00:90:E8:00:00:01";

// Searches a window and its children depth first for a label containing the text. A hidden window
// ends the search of its whole subtree, so a label under a hidden parent never counts.
bool showsLabel(wxWindow* window, const wxString& label) {
    if (!window->IsShown()) return false;
    if (window->GetLabel().Contains(label)) return true;
    for (wxWindow* child : window->GetChildren())
        if (showsLabel(child, label)) return true;
    return false;
}

/// Whether a shown window carries the label (the busy notice is one).
bool windowShowing(const wxString& label) {
    // Scans every top-level window, so a notice in its own dialog is found as well as one inside
    // the main frame.
    for (wxWindow* window : wxTopLevelWindows)
        if (showsLabel(window, label)) return true;
    return false;
}

// Fixture whose emulator lives as long as the test. Each test must call startGateway before it
// uses frame or emulator.
class DiagnosticsTest : public FrameFixture {
protected:
    // Replaces the base setup with nothing. The frame is opened only inside startGateway, after
    // the emulator's port is known.
    void SetUp() override {}

    /// One emulated gateway at 127.0.5.1 on a port of the system's choice, and a window
    /// whose exchanges go to that port with the gateway selected.
    void startGateway(std::vector<std::string> extra = {}) {
        // Port 0 for both services lets the system pick free ports. The config port actually bound
        // is read back from the emulator below.
        std::vector<std::string> args = {"--gateways",       "1", "--config-port",  "0",
                                         "--discovery-port", "0", "--base-address", "127.0.5.1"};
        // Extra options, such as a --fault entry, follow the fixed ones.
        args.insert(args.end(), extra.begin(), extra.end());
        emulator = std::make_unique<e2e::Emulator>(args);
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        LaunchOptions options;
        // The window sends its exchanges to the config service's port, narrowed to the 16-bit port
        // type.
        options.gatewayPort = static_cast<std::uint16_t>(emulator->service("config").port);
        openFrame(options);
        // One device whose address is the emulator's base address, so the gateway that answers is
        // the emulated one.
        loadSession({gateway(Mac, "127.0.5.1")});
        selectRow(0);
    }

    /// Whether the emulator reported a request within a short while.
    bool emulatorSawARequest() {
        std::string line;
        // Any line on the emulator's output within 0.3 s counts as a request. A false result only
        // shows that nothing was heard in that time.
        return emulator->output().readLine(line, e2e::Seconds(0.3));
    }

    std::unique_ptr<e2e::Emulator> emulator;
};

} // namespace

TEST_F(DiagnosticsTest, WithNoDeviceSelectedNothingIsSent) {
    startGateway();
    frame->getDeviceList()->commitSelection();
    for (int id : {KelmotTopFrame::NetworkDetailsId, KelmotTopFrame::RebootGatewayId,
                   KelmotTopFrame::SystemDetailsId}) {
        // Tags any failure inside the loop with the id of the command that caused it.
        SCOPED_TRACE(id);
        // A fresh capture for each command, so each one must log exactly the one line.
        LogCapture log;
        command(id);
        EXPECT_EQ(std::vector<std::string>{"No device selected"}, log.lines());
    }
    // Checked once, after all three commands: none of them may have reached the emulator.
    EXPECT_FALSE(emulatorSawARequest());
    EXPECT_FALSE(frame->getSystemStatusDialog()->IsShown());
}

TEST_F(DiagnosticsTest, NetworkDetailsLogsEveryInterface) {
    startGateway();
    LogCapture log;
    command(KelmotTopFrame::NetworkDetailsId);
    // The whole log is compared, so an extra, missing or reordered line fails. Only eth0 carries
    // the gateway's own address and MAC.
    const std::vector<std::string> expected = {
        "Device selected at address 127.0.5.1",
        "Got an OK status",
        "Name: \teth0",
        "    ipAddress: 127.0.5.1",
        "    Netmask:   255.0.0.0",
        "    Gateway:   127.0.0.1",
        "    MAC Addr:  00:90:E8:00:00:01",
        "Name: \tppp0",
        "    ipAddress: 0.0.0.0",
        "    Netmask:   255.255.255.255",
        "    Gateway:   0.0.0.0",
        "    MAC Addr:  00:00:00:00:00:00",
        "Name: \tlo",
        "    ipAddress: 127.0.0.1",
        "    Netmask:   255.0.0.0",
        "    Gateway:   0.0.0.0",
        "    MAC Addr:  00:00:00:00:00:00",
    };
    EXPECT_EQ(expected, log.lines());
}

TEST_F(DiagnosticsTest, RebootAsksTheGatewayToRestart) {
    // A byte at a time, so the answer takes long enough for a look at the window.
    startGateway({"--fault", std::string(Mac) + ":drip"});
    LogCapture log;
    // The exchange runs on a worker while the window's loop goes on: look from a timer.
    bool shownWhileWaiting = false;
    {
        // The callback runs on the window's loop while the confirmation and the exchange are under
        // way. The |= keeps a single sighting of the notice.
        Ticker ticker([&](int) {
            shownWhileWaiting |= windowShowing("Waiting for the gateway at 127.0.5.1...");
        });
        // Answering Yes lets the reboot request go out. The checks below expect the busy notice to
        // be gone once this returns.
        wxTEST_DIALOG(command(KelmotTopFrame::RebootGatewayId),
                      ExpectMessage(wxID_YES, "Confirm", "Reboot the gateway at 127.0.5.1?"));
    }
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_FALSE(windowShowing("Waiting for the gateway at 127.0.5.1..."));
    // On failure the whole log is streamed to show what was written instead.
    EXPECT_TRUE(log.contains("Device is rebooting")) << log.text();
    std::string line;
    // The emulator's own output must mention rebooting within 5 s, which shows the request reached
    // it.
    EXPECT_TRUE(emulator->output().waitForLine(
        [](const std::string& l) { return l.find("rebooting") != std::string::npos; }, line,
        e2e::Seconds(5)));
}

TEST_F(DiagnosticsTest, RebootAnsweredNoSendsNothing) {
    startGateway();
    LogCapture log;
    wxTEST_DIALOG(command(KelmotTopFrame::RebootGatewayId),
                  ExpectMessage(wxID_NO, "Confirm", "Reboot the gateway at 127.0.5.1?"));
    // Answering No must send nothing, so neither the success line nor the failure line may appear.
    EXPECT_FALSE(emulatorSawARequest());
    EXPECT_FALSE(log.contains("Device is rebooting")) << log.text();
    EXPECT_FALSE(log.contains("Reboot attempt failed")) << log.text();
}

TEST_F(DiagnosticsTest, SystemDetailsShowsTheStatusAndRefreshes) {
    startGateway();
    SystemStatusDialog* dialog = frame->getSystemStatusDialog();
    command(KelmotTopFrame::SystemDetailsId);
    ASSERT_TRUE(dialog->IsShown());
    // The status window is modeless, so the test goes on while it stays open.
    EXPECT_FALSE(dialog->IsModal());
    EXPECT_EQ("Gateway Status", dialog->GetTitle());
    // Reads field n as UTF-8 so it can be compared with std::string values.
    auto text = [dialog](std::size_t n) { return dialog->field(n)->GetValue().utf8_string(); };
    EXPECT_EQ(Mac, text(0));
    EXPECT_EQ("127.0.5.1", text(1));
    // Uptime varies between runs, so only its presence is checked.
    EXPECT_FALSE(text(2).empty()); // uptime
    EXPECT_EQ("62312", text(5));
    // Field 4 holds three load figures separated by blanks, so at least one blank must appear.
    EXPECT_NE(std::string::npos, text(4).find(' ')) << "the three loads, blanks and all";
    for (std::size_t n = 0; n < SystemStatusDialog::FieldCount; ++n)
        EXPECT_FALSE(dialog->field(n)->IsEditable()) << n;

    // Putting a marker into field 5 and then refreshing shows that Refresh fetches again: the
    // emulator's figure must replace the marker.
    dialog->field(5)->ChangeValue("stale");
    wxCommandEvent refresh(wxEVT_BUTTON, SystemStatusDialog::RefreshId);
    // ProcessEvent dispatches the button event synchronously, as a click would.
    dialog->GetEventHandler()->ProcessEvent(refresh);
    EXPECT_EQ("62312", text(5));

    // Captures standard error from here on, where the close trace is written.
    TraceCapture traces;
    wxCommandEvent done(wxEVT_BUTTON, wxID_OK);
    dialog->GetEventHandler()->ProcessEvent(done);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_NE(std::string::npos, traces.err().find("Attempting to close dialog"));
}

TEST_F(DiagnosticsTest, ASilentGatewayEndsEachCommandWithItsTimeOut) {
    startGateway({"--fault", std::string(Mac) + ":silent"});
    // Both time-outs are set to 300 ms, so each command against the silent gateway gives up
    // quickly. The System Details box quotes this as 0.3 s.
    frame->gatewayLink().setTimeouts(300, 300);
    {
        LogCapture log;
        wxTEST_DIALOG(command(KelmotTopFrame::RebootGatewayId),
                      ExpectMessage(wxID_YES, "Confirm", "Reboot the gateway at 127.0.5.1?"));
        // The status 4 line comes from the time-out, since the silent gateway sends no answer at
        // all.
        EXPECT_TRUE(log.contains("Reboot attempt failed with error 4:Timout expired"))
            << log.text();
        EXPECT_FALSE(log.contains("Device is rebooting"));
    }
    {
        LogCapture log;
        command(KelmotTopFrame::NetworkDetailsId);
        EXPECT_TRUE(log.contains("Network Status failed 4:Timout expired")) << log.text();
        EXPECT_FALSE(log.contains("Got an OK status"));
    }
    {
        // Figures of a gateway shown before never stay under this one's identity.
        SystemStatusDialog* dialog = frame->getSystemStatusDialog();
        // Fields from 2 onward get another gateway's marker; fields 0 and 1 are left alone.
        for (std::size_t n = 2; n < SystemStatusDialog::FieldCount; ++n)
            dialog->field(n)->ChangeValue("another gateway's");
        LogCapture log;
        wxTEST_DIALOG(
            command(KelmotTopFrame::SystemDetailsId),
            ExpectMessage(wxID_OK, "Error", "Failed to retrieve status\nno answer within 0.3 s"));
        // Exactly one error line, so the failure is reported only once.
        EXPECT_EQ(1u, log.count("Error retrieving system status"));
        EXPECT_FALSE(dialog->IsShown());
        // Field 0 shows the selected gateway's MAC even though its status never arrived.
        EXPECT_EQ(Mac, dialog->field(0)->GetValue());
        // Every field from 2 onward must be emptied, so none of the markers remain.
        for (std::size_t n = 2; n < SystemStatusDialog::FieldCount; ++n)
            EXPECT_EQ("", dialog->field(n)->GetValue()) << n;
    }
}
