// A gateway command in the real window, against emulated gateways on loopback: each way it
// can end (done, no address, cancelled, refused, a cause the core noted, an answer for a
// device no longer selected) with the lines the Status box gets, in their order, the box
// the user sees, and what is left in the selected device.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/toplevel.h>

#include "app/DeviceList.h"
#include "gateway/FailureText.h"
#include "gateway/GatewaySections.h"
#include "model/CGFirewallSettings.h"
#include "platform/Trace.h"
#include "support/PageFixture.h"
#include "ui/GatewayCommand.h"
#include "ui/GatewayJob.h"

using namespace kelmot;
using namespace kelmot::test;
using End = GatewayCommand::End;

namespace {

// The emulated gateways, in MAC (and so device list) order, and one more row whose device
// has no contact address.
struct Gateway {
    const char* mac;
    const char* address;
    const char* fault; // the emulator's, empty for none
};
// Index in this table is the device list row, and each non-empty fault is passed to the emulator
// as "mac:fault".
const Gateway gateways[] = {
    {"00:90:E8:00:00:01", "127.0.21.1", ""},
    {"00:90:E8:00:00:02", "127.0.21.2", "silent"},
    {"00:90:E8:00:00:03", "127.0.21.3", "status:9"},
    {"00:90:E8:00:00:04", "127.0.21.4", "drip"},
};
constexpr int Healthy = 0;
constexpr int Silent = 1;
constexpr int Refusing = 2;
constexpr int Dripping = 3;
// The row without an address comes last, since its MAC sorts after the four emulated ones.
constexpr int Unreachable = 4; // the row without an address
constexpr const char* UnreachableMac = "00:90:E8:00:00:09";

// The progress window is the first shown top-level window with GatewayJob's window name, or null
// when none is shown.
wxDialog* progressWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (window->GetName() == GatewayJob::WindowName && window->IsShown())
            return dynamic_cast<wxDialog*>(window);
    return nullptr;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size check comes first, so the offset text.size() - tail.size() cannot wrap.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the log holds these lines in this order ("Error: " marks an error; any other
// line must not be one).
::testing::AssertionResult loggedInOrder(const LogCapture& log,
                                         const std::vector<std::string>& expected) {
    const std::vector<std::string> lines = log.lines();
    std::size_t at = 0;
    for (const std::string& want : expected) {
        const bool error = want.rfind("Error: ", 0) == 0;
        while (at < lines.size() &&
               !(endsWith(lines[at], want) && (error || !endsWith(lines[at], "Error: " + want))))
            ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure()
                   << "missing (or out of order) \"" << want << "\" in:\n"
                   << log.text();
        // The next wanted line must come strictly after this one.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Sharing switched on for the given interface.
CGFirewallSettings sharingOn(const char* interface) {
    CGFirewallSettings sharing;
    sharing.setNatEnabled(true);
    sharing.setSharedIF(interface);
    return sharing;
}

class GatewayCommandTest : public PageFixture {
protected:
    void startGateways() {
        // The emulator runs four gateways, on ports of its own choosing, starting from the first
        // table address.
        std::vector<std::string> args = {"--gateways",       std::to_string(std::size(gateways)),
                                         "--config-port",    "0",
                                         "--discovery-port", "0",
                                         "--base-address",   gateways[0].address};
        for (const Gateway& g : gateways) {
            if (*g.fault == '\0') continue;
            args.push_back("--fault");
            args.push_back(std::string(g.mac) + ":" + g.fault);
        }
        emulator = std::make_unique<e2e::Emulator>(args);
        // The test stops if the emulator could not start, and prints its errors.
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        openFrame(LaunchOptions());
        std::vector<Device> devices;
        for (const Gateway& g : gateways)
            devices.push_back(deviceAt(g.mac, g.address));
        // The extra row gets an empty address, so it has no contact address.
        devices.push_back(deviceAt(UnreachableMac, ""));
        loadSession(devices);
    }

    // What the session holds for every device before a command: sharing that no gateway
    // answers with, so a stored answer shows.
    static Device deviceAt(const char* mac, const char* address) {
        // Every device starts with ppp7 sharing, so an answer that was stored differs from what
        // was there before.
        Device device = gateway(mac, address);
        device.setFirewallSettings(sharingOn("ppp7"));
        return device;
    }
};

} // namespace

TEST_F(GatewayCommandTest, EachWayACommandEndsIsToldAndStoredAsTheWindowDoesIt) {
    enum class Meanwhile { Nothing, PressCancel, SelectFirstRow };
    struct Case {
        const char* name;
        int row;
        Meanwhile meanwhile;
        bool tempDirectoryMissing; // the answer cannot be kept in a file
        End end;
        // The Status box's lines in order; "%cause" stands for the failure's cause.
        std::vector<std::string> lines;
        std::vector<std::string> neverLogged;
        bool box;    // the failure box, "Could not retrieve sharing" over the cause
        bool stored; // the answer went into the selected device
    };
    // This directory is never created, so no temporary file can be made in it.
    const std::string missing = directory.path("no-such-directory");
    // The exact text the core notes when it cannot create the temporary file.
    const std::string notedCause =
        "Cannot create a temporary file in " + missing + ": No such file or directory";
    // clang-format off
    const Case cases[] = {
        {"healthy", Healthy, Meanwhile::Nothing, false, End::Done,
         {"Device selected at address 127.0.21.1", "Stored the sharing of 127.0.21.1",
          "Sharing retrieved"},
         {"Error: "}, false, true},
        {"no contact address", Unreachable, Meanwhile::Nothing, false, End::NoContact,
         {"No device selected"},
         {"Device selected", "Waiting", "Error: "}, false, false},
        {"cancelled", Silent, Meanwhile::PressCancel, false, End::Cancelled,
         {"Device selected at address 127.0.21.2",
          "Cancelled while waiting for the gateway at 127.0.21.2"},
         {"Error: ", "Stored", "Sharing retrieved"}, false, false},
        {"refused, with the cause its status gives", Refusing, Meanwhile::Nothing, false, End::Failed,
         {"Device selected at address 127.0.21.3", "Error: %cause",
          "Error: Sharing retrieve failed with error 9:" + std::string(statusName(GwStatus::TooLarge))},
         {"Stored", "Sharing retrieved"}, true, false},
        {"failed, with the cause the core noted", Healthy, Meanwhile::Nothing, true, End::Failed,
         {"Device selected at address 127.0.21.1", "Error: " + notedCause,
          "Error: Sharing retrieve failed with error 12:" + std::string(statusName(12))},
         {"Stored", "Sharing retrieved"}, true, false},
        {"another device selected meanwhile", Dripping, Meanwhile::SelectFirstRow, false, End::NotStored,
         {"Device selected at address 127.0.21.4",
          "The answer for 00:90:E8:00:00:04 was not stored: another device is selected now"},
         {"Error: ", "Stored", "Sharing retrieved"}, false, false},
    };
    // clang-format on

    ScopedTraceSink quiet(silentTraceSink());
    startGateways();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the first row holds, which a device selected meanwhile must keep.
        selectRow(Healthy);
        const Device first = frame->getWorkingDevice();
        selectRow(c.row);
        // Every case starts with the test's own temp directory; the noted-cause case then replaces
        // it with the missing one.
        frame->gatewayLink().setTempDirectory(directory.path());
        // Only the four emulated rows have a config service to point the link at; the unreachable
        // row keeps its port.
        if (c.row < static_cast<int>(std::size(gateways)))
            frame->gatewayLink().setPort(
                static_cast<std::uint16_t>(emulator->service("config", c.row).port));
        if (c.tempDirectoryMissing) frame->gatewayLink().setTempDirectory(missing);
        const Device before = frame->getWorkingDevice();
        // For a refusal, the cause is what describeFailure gives for TooLarge, the status the
        // refusing gateway is paired with in its expected line.
        const std::string cause = c.tempDirectoryMissing
                                      ? notedCause
                                      : describeFailure(GwStatus::TooLarge, frame->gatewayLink());

        bool acted = false;
        Ticker ticker([&](int) {
            wxDialog* window = progressWindow();
            // The ticker acts at most once, and only after the progress window is showing, so the
            // action lands while the exchange is still in progress.
            if (c.meanwhile == Meanwhile::Nothing || acted || !window) return;
            if (c.meanwhile == Meanwhile::PressCancel) {
                wxWindow* button = window->FindWindow(wxID_CANCEL);
                // Cancel is pressed by sending a button event to the progress window's Cancel
                // button.
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
            } else if (c.meanwhile == Meanwhile::SelectFirstRow) {
                // Moving the selection to row 0 makes the answer belong to a device that is no
                // longer selected.
                frame->getDeviceList()->Select(Healthy);
            }
            acted = true;
        });

        std::optional<CGFirewallSettings> answer;
        bool succeeded = false;
        GatewayCommand command(frame, frame->gatewayLink());
        command.exchange = GatewaySections::fetchSharing;
        // The failure handler logs the error line with its status; "Sharing" and "Could not
        // retrieve sharing" are the title and first line of the failure box.
        command.failure = {
            [](const Ipv4Address&, int status) {
                wxLogError("%s", GatewayCommand::failedWithError("Sharing retrieve", status));
            },
            "Sharing", "Could not retrieve sharing"};
        // Store puts the answer into the working device and logs a line, and answer records that
        // it ran.
        command.store = [&](const Ipv4Address& address, const Device& fetched) {
            answer = fetched.getFirewallSettings();
            frame->getWorkingDevice().setFirewallSettings(*answer);
            wxLogMessage("Stored the sharing of %s", address.toString());
        };
        command.succeeded = [&](const Ipv4Address&) {
            succeeded = true;
            wxLogMessage("Sharing retrieved");
        };

        LogCapture log;
        std::vector<std::unique_ptr<ExpectMessage>> boxes;
        // A failure box is expected only in the cases with box set; the other cases expect no box.
        if (c.box)
            boxes.push_back(std::make_unique<ExpectMessage>(
                wxID_OK, "Sharing", "Could not retrieve sharing\n" + cause));
        KelmotTestHook hook(__FILE__, __LINE__, c.name);
        for (const auto& box : boxes)
            hook.AddExpectation(*box);
        const End end = command.run(frame->getWorkingDevice());
        // After the run, the hook reports any expected box that never appeared.
        hook.CheckUnmetExpectations();

        // The end values are compared as ints, since End is an enum class.
        EXPECT_EQ(static_cast<int>(end), static_cast<int>(c.end));
        std::vector<std::string> lines = c.lines;
        for (std::string& line : lines)
            if (line == "Error: %cause") line = "Error: " + cause;
        EXPECT_TRUE(loggedInOrder(log, lines));
        for (const std::string& piece : c.neverLogged)
            EXPECT_FALSE(log.contains(piece)) << piece << " in:\n" << log.text();
        EXPECT_EQ(progressWindow(), nullptr);
        // A case with an action must see that action done, which proves the exchange was still
        // running when the progress window showed.
        EXPECT_EQ(c.meanwhile != Meanwhile::Nothing, acted) << "the exchange ended too soon";
        EXPECT_EQ(c.stored, answer.has_value());
        EXPECT_EQ(c.stored, succeeded);
        if (c.stored) {
            EXPECT_TRUE(frame->getWorkingDevice().getFirewallSettings() == *answer);
            // The stored answer is the gateway's own, not the ppp7 sharing the device held before.
            EXPECT_FALSE(*answer == before.getFirewallSettings()) << "the gateway's answer";
        } else if (c.meanwhile == Meanwhile::SelectFirstRow) {
            // The device selected now is as it was.
            EXPECT_EQ(frame->getWorkingDevice().getMac().toString(), gateways[Healthy].mac);
            // The device selected now is the first row, just as it was copied before the command.
            EXPECT_TRUE(frame->getWorkingDevice() == first);
        } else {
            // A failed or stopped command leaves the selected device exactly as it was.
            EXPECT_TRUE(frame->getWorkingDevice() == before);
        }
    }
}
