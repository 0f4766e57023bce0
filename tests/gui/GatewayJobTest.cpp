// Gateway work runs off the GUI thread: while the window waits for a gateway its event
// loop keeps running, the progress window's Cancel (or Escape) gives up at once without
// an error box and without touching the device, and an answer that arrives after the user
// selected another device is not stored into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <wx/button.h>
#include <wx/toplevel.h>

#include "app/DeviceList.h"
#include "pages/FirewallSettingPanel.h"
#include "pages/NetworkSettingPanel.h"
#include "support/PageFixture.h"
#include "ui/GatewayJob.h"

using namespace kelmot;
using namespace kelmot::test;
using Clock = std::chrono::steady_clock;

namespace {

const char* const RetrieveQuestion =
    "If you have entered settings for this interface they will be overwritten. Continue?";

wxDialog* progressWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetName() == GatewayJob::WindowName && window->IsShown())
            return dynamic_cast<wxDialog*>(window);
    return nullptr;
}

class GatewayJobTest : public PageFixture {
protected:
    static constexpr const char* First = "00:90:E8:00:00:01";
    static constexpr const char* Second = "00:90:E8:00:00:02";

    // Two gateways, the first with `fault`, and the window at the default (long) time-outs
    // with the first one selected.
    void startGateways(const std::string& fault) {
        emulator = std::make_unique<e2e::Emulator>(std::vector<std::string>{
            "--gateways", "2", "--config-port", "0", "--discovery-port", "0", "--base-address",
            "127.0.7.1", "--fault", std::string(First) + ":" + fault});
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        LaunchOptions options;
        options.gatewayPort = static_cast<std::uint16_t>(emulator->service("config").port);
        openFrame(options);
        loadSession({gateway(First, "127.0.7.1"), gateway(Second, "127.0.7.2")});
        frame->getSession().clearModified();
        selectRow(0);
    }

    bool emulatorSays(const std::string& piece) {
        std::string line;
        return emulator->output().waitForLine(
            [&](const std::string& l) { return l.find(piece) != std::string::npos; }, line,
            e2e::Seconds(5));
    }

    void retrieveNetwork() {
        wxTEST_DIALOG(click(showPage<NetworkSettingPanel>(), NetworkSettingPanel::RetrieveId),
                      ExpectMessage(wxID_YES, "Confirm", RetrieveQuestion));
    }
};

} // namespace

TEST_F(GatewayJobTest, CancelEndsAWaitForASilentGatewayAndLeavesTheDeviceAlone) {
    struct Way {
        const char* name;
        std::function<void(wxDialog*)> cancel;
    };
    const Way ways[] = {
        {"the Cancel button",
         [](wxDialog* window) {
             wxWindow* button = window->FindWindow(wxID_CANCEL);
             wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
             click.SetEventObject(button);
             button->GetEventHandler()->ProcessEvent(click);
         }},
        {"the Escape key",
         [](wxDialog* window) {
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_ESCAPE;
             key.SetEventObject(window);
             window->GetEventHandler()->ProcessEvent(key);
         }},
    };
    startGateways("silent");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Showing the page may add the empty record it shows; only the exchange matters.
        showPage<NetworkSettingPanel>();
        const Device before = frame->getWorkingDevice();
        LogCapture log;
        bool sawProgress = false;
        bool closeRefused = false;
        Clock::time_point pressed;
        // Counted from the tick the progress window is first seen: a slow machine may show
        // it only after several ticks.
        int shownAt = -1;
        Ticker ticker([&](int tick) {
            wxDialog* window = progressWindow();
            if (!window) return;
            sawProgress |= window->FindWindow(wxID_CANCEL) != nullptr;
            // Closing the main window meanwhile would delete the page that waits.
            if (shownAt < 0) {
                shownAt = tick;
                closeRefused = !frame->Close();
            }
            if (tick == std::max(10, shownAt + 5)) {
                pressed = Clock::now();
                way.cancel(window);
            }
        });
        retrieveNetwork();
        const auto afterPress = Clock::now() - pressed;

        EXPECT_GE(ticker.count(), 10) << "the event loop stood still while waiting";
        EXPECT_TRUE(sawProgress);
        EXPECT_TRUE(closeRefused);
        EXPECT_EQ(progressWindow(), nullptr);
        // Far below the 120 s time-out; the 150 ms target is a benchmark figure.
        EXPECT_LT(afterPress, std::chrono::seconds(2));
        EXPECT_TRUE(log.contains("Cancelled while waiting for the gateway at 127.0.7.1"))
            << log.text();
        EXPECT_FALSE(log.contains("Failed to retrieve")) << log.text();
        EXPECT_TRUE(frame->getWorkingDevice() == before);
        EXPECT_FALSE(frame->getSession().isModified());
        EXPECT_TRUE(emulatorSays("closed-by-tool"));
    }

    // The next exchange, with a gateway that answers, goes through as before.
    selectRow(1);
    frame->gatewayLink().setPort(static_cast<std::uint16_t>(emulator->service("config", 1).port));
    LogCapture log;
    retrieveNetwork();
    EXPECT_TRUE(log.contains("Retrieved network settings for device at 127.0.7.2")) << log.text();
}

TEST_F(GatewayJobTest, AnAnswerForADeviceNoLongerSelectedIsNotStored) {
    // Every byte of the first gateway's answers comes in a segment of its own, so the
    // answer is still on its way when the selection changes.
    startGateways("drip");
    selectRow(1);
    const Device second = frame->getWorkingDevice();
    selectRow(0);
    LogCapture log;
    bool switched = false;
    Ticker ticker([&](int) {
        if (switched || !progressWindow()) return;
        frame->getDeviceList()->Select(1);
        switched = true;
    });
    click(showPage<FirewallSettingPanel>(), FirewallSettingPanel::RetrieveId);

    ASSERT_TRUE(switched) << "the exchange ended before the selection could change";
    EXPECT_EQ(frame->getWorkingDevice().getMac().toString(), Second);
    EXPECT_TRUE(frame->getWorkingDevice().getFirewallSettings() == second.getFirewallSettings());
    EXPECT_TRUE(log.contains("not stored")) << log.text();
    EXPECT_FALSE(log.contains("Retrieved network sharing settings")) << log.text();
}

TEST_F(GatewayJobTest, AFileThatCannotBeMadeIsNamedInTheStatusBox) {
    startGateways("silent");
    selectRow(1);
    frame->gatewayLink().setPort(static_cast<std::uint16_t>(emulator->service("config", 1).port));
    const std::string missing = frame->gatewayLink().tempDirectory() + "/kelmot-missing-directory";
    frame->gatewayLink().setTempDirectory(missing);
    LogCapture log;
    // Even the small sharing answer is read from a file.
    wxTEST_DIALOG(
        click(showPage<FirewallSettingPanel>(), FirewallSettingPanel::RetrieveId),
        ExpectMessage(wxID_OK, "Connection Sharing config",
                      "Could not retrieve connection sharing config\nCannot create a temporary "
                      "file in " +
                          missing + ": No such file or directory"));
    EXPECT_TRUE(log.contains("Cannot create a temporary file in " + missing +
                             ": No such file or directory"))
        << log.text();
    EXPECT_TRUE(log.contains("failed with error 12:")) << log.text();
}
