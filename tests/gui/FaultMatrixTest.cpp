// Every window action that talks to a gateway, against a healthy gateway and against ones
// that spoil their CRC, never answer or refuse with a status: the exact boxes the user sees
// and the exact log line each outcome writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/SystemStatusDialog.h"
#include "gateway/FailureText.h"
#include "model/CGDialTimes.h"
#include "model/CGFirewallSettings.h"
#include "model/DialInterval.h"
#include "pages/APSettingPanel.h"
#include "pages/DialTimes.h"
#include "pages/FirewallSettingPanel.h"
#include "pages/ModAccountPanel.h"
#include "pages/NetworkSettingPanel.h"
#include "platform/Trace.h"
#include "support/PageFixture.h"

using namespace kelmot;
using namespace kelmot::test;

// Runs every gateway-facing window action against four emulated gateways, one healthy and three
// faulty, and checks the box each action shows and the line it logs. A table of faults fixes each
// gateway's emulator fault and the status every action against it must end with. A table of
// actions gives each action's runner, its optional confirmation, and its failure and success
// outcomes, whose patterns are filled in by fill. perform turns an action's expected boxes into
// dialog expectations for one gateway and runs it. The test walks the gateways in device-list
// order, points the link at each one's port, resets the working device before each action, and
// then checks the log, the device and the status window.
class GuiFaultMatrix;

namespace {

// A silent gateway costs its time-out per action; the others answer at once, and their
// margin only guards a loaded machine.
constexpr int TimeoutMs = 2000;
// Used only for the gateway whose status is Timeout; the others keep TimeoutMs.
constexpr int SilentTimeoutMs = 1000;

// One gateway per fault, in MAC (and so device list) order.
struct Fault {
    const char* name;
    const char* kind; // the emulator's fault, empty for none
    int status;       // what every action against it ends with
};
// Entry n is gateway n, whose MAC and address come from macOf(n) and addressOf(n). The healthy
// gateway is first.
const Fault faults[] = {
    {"none", "", GwStatus::NoError},
    {"bad-crc", "bad-crc", GwStatus::CrcMismatch},
    {"silent", "silent", GwStatus::Timeout},
    {"status:9", "status:9", GwStatus::TooLarge},
};
// Number of entries in faults, here four, which is also the number of emulated gateways and device
// rows.
constexpr int FaultCount = sizeof faults / sizeof faults[0];

// An expected message box. A null caption means the action must show no box.
struct Box {
    const char* caption = nullptr; // nullptr: no box
    const char* text = nullptr;
};

// The box shown and the line logged; "%i:%s" stands for the status code and its text, "%s"
// for the gateway's address.
struct Outcome {
    Box box;
    // Log pattern for fill. The success outcome of System Details leaves it null, so no success
    // line is checked for that action.
    const char* log;
};

// One row of the matrix: how to trigger the action, and what it must show and log on each side.
struct Action {
    const char* name;
    // Receives the fixture, so the runner can call its public helpers.
    std::function<void(GuiFaultMatrix&)> run;
    const char* question; // answered Yes before anything is sent; nullptr for none
    Outcome failure;
    Outcome success; // logged as a message; nullptr when the action logs nothing
    // The Applications page logs everything as information, its failures included.
    bool failureIsError = true;
};

// The second sentence of every Apply box that asks for a reboot.
const char* const Reboot = "Reboot the gateway for changes to take effect.";

// Replaces only the first "%i:%s" with the status and its statusName, then the first remaining
// "%s" with the address. For example, status 4 and "...error %i:%s" give "...error 4:" followed by
// that status's name. The order matters, because replacing %s first would hit the one inside
// %i:%s.
std::string fill(std::string pattern, int status, const std::string& address) {
    auto at = pattern.find("%i:%s");
    if (at != std::string::npos)
        pattern.replace(at, 5,
                        std::to_string(status) + ":" + statusName(static_cast<unsigned>(status)));
    at = pattern.find("%s");
    if (at != std::string::npos) pattern.replace(at, 2, address);
    return pattern;
}

bool endsWith(const std::string& text, const std::string& tail) {
    // Returns false when the tail is longer than the text, so compare is never given an
    // out-of-range position.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether a line of the log is exactly `text` at that level (after the time stamp).
bool logged(const LogCapture& log, const std::string& text, bool error) {
    // Matching by suffix skips the time stamp. An information match is rejected when the same text
    // is preceded by "Error: ", so an error line never passes as information.
    for (const std::string& line : log.lines()) {
        if (error && endsWith(line, "Error: " + text)) return true;
        if (!error && endsWith(line, text) && !endsWith(line, "Error: " + text)) return true;
    }
    return false;
}

} // namespace

// Fixture for the matrix. The runners in the action table call its public members.
class GuiFaultMatrix : public PageFixture {
public:
    // Shows page T, refreshes it from the working device, then clicks. ASSERT_NE returns early
    // from this helper when the page is missing.
    template <class T> void clickOn(int id) {
        T* page = showPage<T>();
        ASSERT_NE(nullptr, page);
        page->refreshView();
        click(page, id);
    }
    void upload() {
        // Sets meter.ap, written by startGateways, as the chooser's answer before Update opens the
        // chooser.
        answerChooser(directory.path("meter.ap"));
        clickOn<APSettingPanel>(APSettingPanel::UpdateId);
    }
    void menu(int id) { command(id); }

protected:
    static std::string macOf(int gateway) {
        // Gateway 0 gets the MAC ending in 01. The single appended digit fits only while there are
        // at most nine gateways.
        return "00:90:E8:00:00:0" + std::to_string(gateway + 1);
    }
    static std::string addressOf(int gateway) { return "127.0.13." + std::to_string(gateway + 1); }

    // What every page needs to send: a LAN record that passes the check, a modem account,
    // connection sharing and a dial window.
    static Device deviceFor(int gateway) {
        Device device = fleetDevice(macOf(gateway), addressOf(gateway),
                                    {eth0("192.168.1.20", "255.255.255.0", "192.168.1.1")});
        device.setModemAccounts(gprsAccounts());
        CGFirewallSettings sharing;
        sharing.setNatEnabled(true);
        sharing.setSharedIF("ppp0");
        device.setFirewallSettings(sharing);
        CGDialTimes times;
        times.setDialType(true);
        // A window starting at minute 480 and lasting 60 minutes.
        times.addInterval(DialInterval(480, 60));
        device.setDialTimes(times);
        return device;
    }

    void startGateways() {
        // One emulator serves all gateways. Only the faulty ones get a --fault entry, keyed by
        // their MAC.
        std::vector<std::string> args = {
            "--gateways", std::to_string(FaultCount), "--config-port", "0", "--discovery-port",
            "0",          "--base-address",           addressOf(0)};
        for (int n = 0; n < FaultCount; ++n) {
            // An empty kind marks the healthy gateway, which gets no --fault entry.
            if (*faults[n].kind == '\0') continue;
            args.push_back("--fault");
            args.push_back(macOf(n) + ":" + faults[n].kind);
        }
        emulator = std::make_unique<e2e::Emulator>(args);
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        // No gateway port is set here. The test sets each gateway's port on the link before
        // running its actions.
        LaunchOptions options;
        options.featureLevel = 2; // the dial times page
        openFrame(options);
        std::vector<Device> devices;
        for (int n = 0; n < FaultCount; ++n)
            devices.push_back(deviceFor(n));
        loadSession(devices);
        directory.write("meter.ap", "meter package");
    }

    // The action against one gateway, with the boxes it must show answered.
    void perform(const Action& action, int gateway) {
        // Whether this gateway fails depends only on its fault's status, so one action table
        // covers every gateway.
        const bool fails = faults[gateway].status != GwStatus::NoError;
        const Outcome& outcome = fails ? action.failure : action.success;
        std::vector<std::unique_ptr<ExpectMessage>> boxes;
        // The question is filled with status 0, since only its %s address applies. It is answered
        // Yes and registered before the outcome box.
        if (action.question)
            boxes.push_back(std::make_unique<ExpectMessage>(
                wxID_YES, "Confirm", fill(action.question, 0, addressOf(gateway))));
        // A failure box names the cause on its second line.
        if (outcome.box.caption)
            boxes.push_back(std::make_unique<ExpectMessage>(
                wxID_OK, outcome.box.caption,
                fails ? std::string(outcome.box.text) + "\n" +
                            describeFailure(faults[gateway].status, frame->gatewayLink())
                      : std::string(outcome.box.text)));
        // Every expected box is registered before the action runs, and the hook is checked for
        // unmet ones after the action returns.
        KelmotTestHook hook(__FILE__, __LINE__, action.name);
        for (const auto& box : boxes)
            hook.AddExpectation(*box);
        action.run(*this);
        hook.CheckUnmetExpectations();
    }
};

TEST_F(GuiFaultMatrix, EachActionShowsItsBoxAndLogsItsLineForEveryFault) {
    // Trace output goes to a silent sink for the whole matrix.
    ScopedTraceSink quiet(silentTraceSink());
    startGateways();
    const char* const networkQuestion =
        "If you have entered settings for this interface they will be overwritten. Continue?";
    const char* const dialQuestion =
        "If you have entered settings for this device they will be overwritten. Continue?";
    // These strings are built once, outside the loop, so the c_str pointers stored in the table
    // stay valid for every iteration.
    const std::string networkUpdated = std::string("Network config updated. ") + Reboot;
    const std::string sharingUpdated = std::string("Firewall config updated. ") + Reboot;
    const std::string modemUpdated = std::string("Modem accounts updated. ") + Reboot;
    // clang-format off
    const Action actions[] = {
        {"Network Retrieve", [](GuiFaultMatrix& t) { t.clickOn<NetworkSettingPanel>(NetworkSettingPanel::RetrieveId); },
         networkQuestion,
         {{"Network config", "Could not retrieve network config"}, "Network config retrieve failed with error %i:%s"},
         {{}, "Retrieved network settings for device at %s"}},
        {"Network Apply", [](GuiFaultMatrix& t) { t.clickOn<NetworkSettingPanel>(NetworkSettingPanel::ApplyId); },
         nullptr,
         {{"Network config", "Network config failed"}, "Network config update failed failed with error %i:%s"},
         {{"Network config", networkUpdated.c_str()}, "Updated network config"}},
        {"Connection Sharing Retrieve", [](GuiFaultMatrix& t) { t.clickOn<FirewallSettingPanel>(FirewallSettingPanel::RetrieveId); },
         nullptr,
         {{"Connection Sharing config", "Could not retrieve connection sharing config"}, "Network sharing config retrieve failed with error %i:%s"},
         {{}, "Retrieved network sharing settings for device at %s"}},
        {"Connection Sharing Apply", [](GuiFaultMatrix& t) { t.clickOn<FirewallSettingPanel>(FirewallSettingPanel::ApplyId); },
         nullptr,
         {{"Firewall config", "Firewall config failed"}, "Firewall config update failed failed with error %i:%s"},
         {{"Firewall config", sharingUpdated.c_str()}, "Updated network config"}},
        {"Modem Accounts Apply All", [](GuiFaultMatrix& t) { t.clickOn<ModAccountPanel>(ModAccountPanel::ApplyAllId); },
         nullptr,
         {{"Modem Account", "Modem config failed"}, "Modem account update failed failed with error %i:%s"},
         {{"Modem Account", modemUpdated.c_str()}, "Updated network config"}},
        {"Applications Check Current", [](GuiFaultMatrix& t) { t.clickOn<APSettingPanel>(APSettingPanel::CheckId); },
         nullptr,
         {{"Status", "Could not retrieve status."}, "Application status check failed with error %i:%s"},
         {{}, "Retrieved application status"}, false},
        {"Applications Update Firmware", [](GuiFaultMatrix& t) { t.upload(); },
         nullptr,
         {{"Application Update", "Application updated failed."}, "Application update failed with error %i:%s"},
         {{"Application Update", "Application updated. Device will reboot."}, "Updated application"}, false},
        {"Dial Times Apply", [](GuiFaultMatrix& t) { t.clickOn<DialTimes>(DialTimes::ApplyId); },
         nullptr,
         {{"Dial times", "Update of dial times failed."}, "Dial times update update failed failed with error %i:%s"},
         {{"Dial times", "Dial times updated. Gateway will reboot."}, "Updated dial times"}},
        {"Dial Times Retrieve", [](GuiFaultMatrix& t) { t.clickOn<DialTimes>(DialTimes::RetrieveId); },
         dialQuestion,
         {{"Dial times", "Could not retrieve dial times"}, "Dial times retrieve failed with error %i:%s"},
         {{}, "Retrieved dial times for device at %s"}},
        {"Reboot Gateway", [](GuiFaultMatrix& t) { t.menu(KelmotTopFrame::RebootGatewayId); },
         "Reboot the gateway at %s?",
         {{}, "Reboot attempt failed with error %i:%s"},
         {{}, "Device is rebooting"}},
        {"Network Details", [](GuiFaultMatrix& t) { t.menu(KelmotTopFrame::NetworkDetailsId); },
         nullptr,
         {{}, "Network Status failed %i:%s"},
         {{}, "Got an OK status"}},
        {"System Details", [](GuiFaultMatrix& t) { t.menu(KelmotTopFrame::SystemDetailsId); },
         nullptr,
         {{"Error", "Failed to retrieve status"}, "Error retrieving system status"},
         {{}, nullptr}},
    };
    // clang-format on

    for (int gateway = 0; gateway < FaultCount; ++gateway) {
        const Fault& fault = faults[gateway];
        const std::string address = addressOf(gateway);
        // Selecting row n makes gateway n the working device. The assert guards the device-list
        // order.
        selectRow(gateway);
        ASSERT_EQ(macOf(gateway), frame->getWorkingDevice().getMac().toString());
        // Each gateway has its own config service port in the emulator, and the link is pointed at
        // it before any action.
        frame->gatewayLink().setPort(
            static_cast<std::uint16_t>(emulator->service("config", gateway).port));
        const int timeout = fault.status == GwStatus::Timeout ? SilentTimeoutMs : TimeoutMs;
        frame->gatewayLink().setTimeouts(timeout, timeout);
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(action.name) + " against " + fault.name);
            // Every action starts from the same device, whatever the one before retrieved.
            frame->getWorkingDevice() = deviceFor(gateway);
            LogCapture log;
            perform(action, gateway);
            // The failure pattern is filled for every gateway but is checked only when the fault
            // makes the action fail.
            const std::string failed = fill(action.failure.log, fault.status, address);
            if (fault.status != GwStatus::NoError) {
                EXPECT_TRUE(logged(log, failed, action.failureIsError)) << failed << "\nin\n"
                                                                        << log.text();
                if (action.success.log) {
                    // A failing action must not log its success line.
                    EXPECT_FALSE(log.contains(fill(action.success.log, 0, address)));
                }
                // The device is compared with a freshly built one, so any field a failed retrieve
                // or apply touched would show up as a difference.
                EXPECT_TRUE(frame->getWorkingDevice() == deviceFor(gateway))
                    << "a failure changed the device";
            } else {
                if (action.success.log) {
                    const std::string done = fill(action.success.log, 0, address);
                    EXPECT_TRUE(logged(log, done, false)) << done << "\nin\n" << log.text();
                }
                // Against the healthy gateway, no line may be an error.
                EXPECT_FALSE(log.contains("Error: ")) << log.text();
            }
            // Showing a window is finished by its events: let them run before looking.
            pumpEvents();
            SystemStatusDialog* status = frame->getSystemStatusDialog();
            // Only System Details against the healthy gateway may leave the status window shown.
            const bool opens =
                std::string(action.name) == "System Details" && fault.status == GwStatus::NoError;
            EXPECT_EQ(opens, status->IsShown()) << "the system status window";
            // Hidden again so the next action starts with the window closed.
            status->Hide();
            pumpEvents();
        }
    }
}
