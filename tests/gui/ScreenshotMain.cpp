// kelmot_screenshots: opens the Kelmot window on the current (virtual) display against the
// gateway emulator and saves a picture of every window and page that the help book and the
// README show. scripts/screenshots starts the display and the emulator around it. The
// settings the pictures need go to a scratch configuration directory, never the user's.
//   kelmot_screenshots [kelmot options] [--console PTY] [--datacentre ADDRESS] OUTPUT_DIRECTORY
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/choicebk.h>
#include <wx/config.h>
#include <wx/display.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "app/LaunchOptions.h"
#include "diagnostics/BKTListenPanel.h"
#include "diagnostics/PlayGatewayPanel.h"
#include "diagnostics/ServerConnectDialog.h"
#include "diagnostics/SystemStatusDialog.h"
#include "discovery/AboutDialog.h"
#include "discovery/DeviceAddDialog.h"
#include "discovery/GwSearchDialog.h"
#include "discovery/IPEntry.h"
#include "pages/NetworkValidateDialog.h"
#include "settings/ConfigStore.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "ui/GatewayJob.h"
#include "update/SystemUpdateDialog.h"

using namespace kelmot;

namespace {

std::string outputDirectory;
bool allSaved = true;

// Runs the event loop in 10 ms steps until `milliseconds` are used up or `done()` returns true, so
// windows repaint and timers, sockets and dialogs move on while the script waits. The default
// `done` never ends the wait early, so `pumpFor(300)` waits at least about 300 ms.
void pumpFor(
    int milliseconds, const std::function<bool()>& done = [] { return false; }) {
    // The count adds 10 for each step however long `Yield` took, so the real wait can run longer
    // than asked.
    for (int waited = 0; waited < milliseconds && !done(); waited += 10) {
        // Passing true makes a nested call, made from a handler that is itself yielding, return
        // quietly instead of failing.
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

/// `maxHeight` cuts the picture short below the content (0: the whole window).
void capture(wxWindow* window, const std::string& name, int maxHeight = 0) {
    // Raising, painting and pumping come before the grab, so the picture shows the finished window
    // on top rather than a half-drawn one.
    window->Raise();
    window->Update();
    pumpFor(300);
    wxTheApp->Yield(true);
    // The X server's own picture of the screen, cut to the window: what a user would see.
    wxRect area = window->GetScreenRect();
    // Cropping only ever shortens: a `maxHeight` of 0, or one taller than the window, keeps the
    // full height.
    if (maxHeight > 0 && maxHeight < area.height) area.height = maxHeight;
    const std::string path = outputDirectory + "/" + name;
    // ImageMagick's `import` grabs the root window and crops it to the window's screen rectangle.
    // `+repage` drops the crop offset from the saved file. The path is single-quoted for the
    // shell.
    const std::string command =
        wxString::Format("import -window root -crop %dx%d+%d+%d +repage '%s'", area.width,
                         area.height, area.x, area.y, path)
            .ToStdString();
    // Success is judged only by the command's exit status.
    const bool saved = std::system(command.c_str()) == 0;
    std::printf("%s %s\n", saved ? "saved" : "FAILED", path.c_str());
    // Using `&=` means one failed picture keeps the overall result false for the rest of the run.
    allSaved &= saved;
}

// Records a picture that could not be taken, with its reason, in the same "FAILED" form that
// `capture` prints, and makes the exit status 1.
void fail(const std::string& what) {
    std::printf("FAILED %s\n", what.c_str());
    allSaved = false;
}

// Turns dotted text into the host-order number that the IP entry fields and
// `Ipv4Address::fromHostOrder` are given below.
std::uint32_t hostOrder(const char* dotted) {
    Ipv4Address address;
    address.fromString(dotted);
    return address.hostOrder();
}

// Returns the first direct child of the frame that has the requested class, or null. Each caller
// skips its picture when nothing is found.
template <class Window> Window* toolWindow(wxWindow* frame) {
    for (wxWindow* child : frame->GetChildren())
        if (auto* window = dynamic_cast<Window*>(child)) return window;
    return nullptr;
}

/// Shows the modal dialogs for real (a hook cannot leave a modal loop to a script), takes
/// their pictures and answers for the user; message boxes get OK.
class ScriptedDialogs : public wxModalDialogHook {
protected:
    // Any value other than wxID_NONE makes ShowModal return that value at once, without a modal
    // loop. Each known dialog is therefore shown modelessly only long enough for its picture, then
    // hidden. The returned value answers for the user.
    int Enter(wxDialog* dialog) override {
        if (auto* search = dynamic_cast<GwSearchDialog*>(dialog)) {
            search->Show();
            // Waits up to 15 s for three gateways to be listed, then half a second more so that
            // late answers are drawn. OK is then given, as the Done button would give it.
            pumpFor(15000, [search] { return search->getList()->GetCount() >= 3; });
            pumpFor(500);
            capture(search, "search.png");
            search->Hide();
            return wxID_OK;
        }
        if (auto* add = dynamic_cast<DeviceAddDialog*>(dialog)) {
            // The form is filled so the picture shows entered values. Cancel is returned so that
            // nothing is added.
            add->setIPAddress(Ipv4Address::fromHostOrder(hostOrder("192.168.1.20")));
            MacAddress mac;
            mac.fromString("00:90:E8:00:00:04");
            add->setMacAddress(mac);
            add->Move(20, 20);
            add->Show();
            capture(add, "add-device.png");
            add->Hide();
            return wxID_CANCEL;
        }
        if (auto* about = dynamic_cast<AboutDialog*>(dialog)) {
            about->Move(20, 20);
            about->Show();
            capture(about, "about.png");
            about->Hide();
            return wxID_OK;
        }
        // Any other dialog, message boxes included, is answered OK without being shown. Its title
        // is printed so the run's output shows what was passed over.
        std::printf("answered OK to \"%s\"\n", dialog->GetTitle().utf8_string().c_str());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class ShotsApp : public wxApp {
public:
    // Nothing is built at start: `main` opens each frame itself after `CallOnInit`.
    bool OnInit() override { return true; }
};

/// Values a field engineer might have entered, so that every page has something to show.
void fillSections(Device& device) {
    // Each section is read from the device, changed and written back, so values not set here stay
    // as they were.
    CGNetworkSettings network = device.getNetworkSettings();
    NetworkSetting lan;
    lan.deviceType = "eth";
    lan.deviceNum = 0;
    lan.configType = true;
    lan.networkIP.fromString("192.168.1.10");
    lan.networkMask.fromString("255.255.255.0");
    lan.networkGateway.fromString("192.168.1.1");
    network.setInterface(lan);
    device.setNetworkSettings(network);

    CGFirewallSettings sharing = device.getFirewallSettings();
    sharing.setNatEnabled(true);
    sharing.setSharedIF("ppp0");
    device.setFirewallSettings(sharing);

    CGApplications applications = device.getApplications();
    ApplicationEntry entry;
    entry.pkgNum = 5;
    entry.active = true;
    entry.name = "meterlink 2.4.1";
    applications.setEntry(entry);
    device.setApplications(applications);

    CGModemAccounts accounts = device.getModemAccounts();
    ModemAccount pots;
    pots.accountNum = 0;
    pots.accountType = false;
    pots.advanced = true;
    pots.modemNumber = "0015551234";
    pots.modemUsername = "site42";
    pots.modemPassword = "secret";
    pots.custATCmd = "AT&F";
    pots.custATResponse = "OK";
    accounts.setAccount(pots);
    ModemAccount gprs;
    gprs.accountNum = 1;
    gprs.modemAPN = "internet.example";
    accounts.setAccount(gprs);
    device.setModemAccounts(accounts);

    CGDialTimes dialTimes = device.getDialTimes();
    dialTimes.setDialType(true);
    dialTimes.setDisplayInUTC(true);
    // Each row holds a start and a second value: 6 * 60 = 360, 12 * 60 = 720 and 23 * 60 = 1380,
    // which is 06:00, 12:00 and 23:00 counted in minutes after midnight. The second values are 30,
    // 45 and 120.
    const int windows[][2] = {{6 * 60, 30}, {12 * 60, 45}, {23 * 60, 120}};
    for (const auto& window : windows) {
        DialInterval interval;
        interval.set(window[0], static_cast<std::uint32_t>(window[1]));
        dialTimes.addInterval(interval);
    }
    device.setDialTimes(dialTimes);
}

// The frame opens at the screen's top left corner and is made the top window. Half a second of
// pumping lets it lay out and paint before anything is captured.
KelmotTopFrame* openFrame(const LaunchOptions& options, const wxSize& size) {
    auto* frame = new KelmotTopFrame(nullptr, wxID_ANY, "kelmot - Brackwell Technologies Inc.",
                                     wxPoint(0, 0), size, options);
    frame->Show();
    wxTheApp->SetTopWindow(frame);
    pumpFor(500);
    return frame;
}

void closeFrame(KelmotTopFrame* frame) {
    // The modified flag is cleared before `Destroy`. Destruction is deferred to idle time, so
    // pumping and `ProcessIdle` let it finish before the next frame opens.
    frame->getSession().clearModified();
    frame->Destroy();
    pumpFor(300);
    wxTheApp->ProcessIdle();
}

/// The pictures of the README and the main window's part of the help book.
void mainWindowShots(KelmotTopFrame* frame) {
    // start.png shows the window before any search.
    capture(frame, "start.png");
    // `doSearch` opens the search dialog, which `ScriptedDialogs` captures and answers with OK.
    // The first listed gateway is then selected for the details pictures.
    frame->doSearch();
    frame->getDeviceList()->Select(0);
    pumpFor(300);
    frame->doNetworkDetails();
    capture(frame, "main-window.png");

    frame->doSystemDetails();
    SystemStatusDialog* status = frame->getSystemStatusDialog();
    // The dialog is shown only if the gateway answered; otherwise the picture is reported as
    // failed.
    if (status->IsShown()) {
        // Beside the window where the screen has room, else over its right-hand side.
        const int screenWidth = wxDisplay(0u).GetGeometry().GetWidth();
        // Example: with the frame's right edge at 800, a screen 1280 wide and a dialog 400 wide,
        // min(810, 880) = 810 puts it beside the frame. On a screen 1024 wide, min(810, 624) = 624
        // overlaps the frame's right side.
        status->Move(std::min(frame->GetScreenRect().GetRight() + 10,
                              screenWidth - status->GetSize().GetWidth()),
                     0);
        capture(status, "system-status.png");
        status->Hide();
    } else {
        fail("system-status.png: the gateway did not answer");
    }
}

/// The window every exchange shows while it waits; a worker that takes its time stands in
/// for a slow gateway.
void progressShot(KelmotTopFrame* frame) {
    // Set only from the timer callback. It stays false if no progress window was up when the timer
    // fired.
    bool taken = false;
    wxTimer shot;
    // The timer can fire only while events are processed during `GatewayJob::run`. The 1.3 s mark
    // falls inside the worker's 3 s wait.
    shot.Bind(wxEVT_TIMER, [&taken](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows) {
            // Only shown top-level windows that carry the job window's name are captured.
            if (window->GetName() != GatewayJob::WindowName || !window->IsShown()) continue;
            capture(window, "gateway-wait.png");
            taken = true;
        }
    });
    shot.StartOnce(1300);
    // The worker never uses the address: it waits up to 3 s on its cancel token and returns 0.
    GatewayJob::run(frame, frame->gatewayLink(), Ipv4Address::fromHostOrder(0x7F00000B),
                    [](const GatewayLink& own) {
                        own.cancelToken()->waitFor(3000);
                        return 0;
                    });
    if (!taken) fail("gateway-wait.png: the progress window did not show");
}

void pageShots(KelmotTopFrame* frame, const std::vector<std::pair<int, std::string>>& pages) {
    // The working device gets the sample values first, so every page has contents to draw.
    fillSections(frame->getWorkingDevice());
    wxNotebook* notebook = frame->getNotebook();
    for (const auto& [index, name] : pages) {
        notebook->SetSelection(static_cast<size_t>(index));
        frame->refreshCurrentPage();
        pumpFor(200);
        // Below its controls a page is empty; the tabs and the controls are what matter.
        wxWindow* page = notebook->GetCurrentPage();
        // `tabs` is the height from the notebook's top to the page's top. The crop is that height,
        // plus the page sizer's minimum height, plus a 16 px margin. Example: tabs 30 and a
        // minimum of 250 give a 296 px picture.
        const int tabs = page->GetScreenPosition().y - notebook->GetScreenPosition().y;
        capture(notebook, name, tabs + page->GetSizer()->CalcMin().y + 16);
    }
    // The notebook goes back to its first page for the pictures that follow.
    notebook->SetSelection(0);
}

void toolWindowShots(KelmotTopFrame* frame, const std::string& dataCentre) {
    // Both the Add Device command and the About menu event open modal dialogs. `ScriptedDialogs`
    // captures each one and dismisses it before the call returns.
    frame->doAddDevice();
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    frame->ProcessWindowEvent(about);

    // Each tool window is a child of the frame, found by its type. Each one is filled, shown,
    // captured and hidden again, and is skipped if it is absent.
    if (auto* check = toolWindow<NetworkValidateDialog>(frame)) {
        check->ipEntry()->setValue(hostOrder("192.168.1.10"));
        check->maskEntry()->setValue(hostOrder("255.255.255.0"));
        check->gatewayEntry()->setValue(hostOrder("192.168.1.1"));
        check->Move(20, 20);
        check->Show();
        capture(check, "network-check.png");
        check->Hide();
    }

    if (auto* test = toolWindow<ServerConnectDialog>(frame)) {
        test->Move(20, 20);
        test->Show();
        test->startRun();
        // Waits up to 5 s for the connectivity test to stop running. The picture is taken even if
        // it is still running.
        pumpFor(5000, [test] { return !test->isRunning(); });
        capture(test, "connectivity.png");
        test->Hide();
    }

    if (auto* listener = toolWindow<BKTListenPanel>(frame)) {
        // Listening afresh puts the banner at the top, as after a start of the program.
        listener->stopListening();
        listener->getMessageArea()->Clear();
        listener->initSocket();
        listener->SetSize(20, 20, 640, 300);
        listener->Show();
        // Waits up to 8 s until the message area holds at least 12 newlines.
        pumpFor(8000,
                [listener] { return listener->getMessageArea()->GetValue().Freq('\n') >= 12; });
        capture(listener, "debug-messages.png");
        listener->Hide();
    }

    if (auto* simulator = toolWindow<PlayGatewayPanel>(frame)) {
        simulator->SetSize(20, 20, 460, 460);
        simulator->getAddress()->setValue(hostOrder(dataCentre.c_str()));
        simulator->getMacText()->SetValue("00:90:E8:04:00:01");
        simulator->Show();
        if (simulator->connectToServer()) {
            pumpFor(1200);
            // A short element pair is sent so the panel shows traffic. The picture is taken
            // whether or not the connection succeeded.
            simulator->sendText("<dr>\n</dr>\n");
            pumpFor(1200);
        } else {
            fail("play-gateway.png: no line server at " + dataCentre);
        }
        capture(simulator, "play-gateway.png");
        simulator->disconnect();
        simulator->Hide();
    }

    SettingsDialog* settings = frame->settingsDialog();
    // Page 2 of the settings book is selected before the dialog is shown.
    settings->pages()->ChangeSelection(2);
    settings->Move(20, 20);
    settings->showSettings();
    capture(settings, "settings.png");
    settings->Hide();

    // The help book as About, Help opens it, on the getting-started page.
    if (frame->ensureHelpBook()) {
        wxHtmlHelpController* help = frame->getHelpController();
        help->Display("start.html");
        pumpFor(1000);
        if (wxHtmlHelpFrame* window = help->GetFrame()) {
            window->SetSize(20, 20, 900, 600);
            pumpFor(500);
            capture(window, "help.png");
            // The help window is closed after its picture, so it does not cover later pictures.
            window->Close();
        } else {
            fail("help.png: the help window did not open");
        }
    } else {
        fail("help.png: the help book was not found");
    }

    if (auto* update = toolWindow<SystemUpdateDialog>(frame)) {
        update->Move(20, 20);
        update->Show();
        pumpFor(200);
        // The status check runs before the capture, so its outcome is in update.png.
        update->runAction(UpdateAction::CheckStatus);
        capture(update, "update.png");
        update->Hide();
    }
}

// A second frame at feature level 2, opened after the first is closed. It gets a hand-made gateway
// whose contact address is on loopback, so its dial-times page (notebook index 5) can be captured.
void dialTimesShot(const LaunchOptions& base) {
    LaunchOptions options = base;
    options.featureLevel = 2;
    KelmotTopFrame* frame = openFrame(options, wxDefaultSize);
    Device device;
    MacAddress mac;
    mac.fromString("00:90:E8:00:00:01");
    device.setMac(mac);
    DeviceType type;
    type.setCode(DeviceType::DA7110);
    device.setType(type);
    CGNetworkSettings network;
    NetworkSetting contact;
    contact.networkIP.fromString("127.0.0.11");
    network.setInterface(contact);
    device.setNetworkSettings(network);
    fillSections(device);
    // The device is stored in the session and the list is redrawn. Row 0 is selected before the
    // page picture.
    frame->getSession().storeDevice(device);
    frame->getDeviceList()->refreshView();
    frame->getDeviceList()->Select(0);
    pumpFor(300);
    pageShots(frame, {{5, "page-dialtimes.png"}});
    closeFrame(frame);
}

/// Settings the pictures need, in the configuration directory the script set aside.
void writeSettings(const std::string& consolePath, const std::string& dataCentre) {
    // The store is installed before `Get`, so these writes land under the scratch XDG_CONFIG_HOME
    // that `main` set.
    ConfigStore::install();
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(setting::UPDATE_SERIAL_PORT_DEVICE, wxString(consolePath));
    config->Write(setting::KERNEL3_PATH, "/home/engineer/firmware/kernel-3.2.1.bin");
    config->Write(setting::ROOT3_PATH, "/home/engineer/firmware/root-3.2.1.dsk");
    config->Write(setting::USER3_PATH, "/home/engineer/firmware/user-3.2.1.tar");
    config->Write(ServerConnectDialog::DataCentreAddressKey, wxString(dataCentre));
    // Flushed now, so the values are on disk before any frame reads them.
    config->Flush();
}

} // namespace

wxIMPLEMENT_APP_NO_MAIN(ShotsApp);

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string consolePath;
    std::string dataCentre = "127.0.0.2";
    for (int n = 1; n < argc; ++n) {
        const std::string arg = argv[n];
        // `--console` and `--datacentre` take the next argument. Either flag given last, with no
        // value, falls through to `args` and is treated like any other argument.
        if ((arg == "--console" || arg == "--datacentre") && n + 1 < argc)
            (arg == "--console" ? consolePath : dataCentre) = argv[++n];
        else
            args.push_back(arg);
    }
    if (args.empty()) {
        std::fprintf(stderr, "usage: kelmot_screenshots [kelmot options] [--console PTY] "
                             "[--datacentre ADDRESS] OUTPUT_DIRECTORY\n");
        // 64 is the usual exit status for a usage error.
        return 64;
    }
    // The last remaining argument is the output directory, made absolute. Everything before it
    // goes to `LaunchOptions::parse`.
    outputDirectory = std::filesystem::absolute(args.back()).string();
    args.pop_back();
    LaunchOptions options;
    std::string error;
    if (!LaunchOptions::parse(args, options, error)) {
        std::fprintf(stderr, "kelmot_screenshots: %s\n", error.c_str());
        return 64;
    }
    // With no search address given, searches go to 127.0.0.1.
    if (!options.searchAddress) options.searchAddress = "127.0.0.1";
    std::filesystem::create_directories(outputDirectory);
    // The pictures need settings of their own; the user's configuration is never touched.
    std::string configDir =
        (std::filesystem::temp_directory_path() / "kelmot-shots-XXXXXX").string();
    if (!mkdtemp(configDir.data()) || setenv("XDG_CONFIG_HOME", configDir.c_str(), 1) != 0) {
        std::fprintf(stderr, "kelmot_screenshots: no scratch configuration directory\n");
        return 1;
    }

    // wxWidgets is given only the program name, so the kelmot options never reach its own parser.
    int wxArgc = 1;
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "kelmot_screenshots: no display\n");
        return 1;
    }
    wxInitAllImageHandlers();
    writeSettings(consolePath, dataCentre);
    // The hook is registered after the settings are written. Every modal dialog from here on is
    // scripted.
    ScriptedDialogs dialogs;
    dialogs.Register();

    // The pages most users see: feature level 1, at the size the window first opens with.
    KelmotTopFrame* frame = openFrame(options, wxDefaultSize);
    mainWindowShots(frame);
    progressShot(frame);
    pageShots(frame, {{1, "page-network.png"},
                      {2, "page-sharing.png"},
                      {3, "page-applications.png"},
                      {4, "page-modem.png"}});
    toolWindowShots(frame, dataCentre);
    closeFrame(frame);
    // The dial-times picture comes last, in its own frame, after the first frame is closed.
    dialTimesShot(options);

    dialogs.Unregister();
    ConfigStore::uninstall();
    wxEntryCleanup();
    // The `error_code` overload keeps a failed removal from throwing at exit.
    std::error_code ignored;
    std::filesystem::remove_all(configDir, ignored);
    // Exits 1 if any picture failed, even though the rest were saved.
    return allSaved ? 0 : 1;
}
