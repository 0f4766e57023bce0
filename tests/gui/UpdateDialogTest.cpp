// The update dialog against an emulated gateway: its console on a pty, its FTP server on
// loopback. Pauses run at about a tenth of their length, as do the emulator's console
// delays, so the gateway's timing relative to the updater stays close to a real line's.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/fileconf.h>
#include <wx/textctrl.h>

#include "platform/Sleeper.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "support/Emulator.h"
#include "support/GuiTest.h"
#include "update/SystemUpdateDialog.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

const char* const GatewayAddress = "127.0.7.1";

bool pyftpdlibInstalled() {
    return std::system("/usr/bin/python3 -c 'import pyftpdlib' >/dev/null 2>&1") == 0;
}

/// Sleeps a tenth of every pause, but gives the waits for the gateway's background jobs
/// (dhcpcd, inetd, the boot) 2 s: the emulator's FTP server is a Python process that can
/// take a second to start on a loaded machine.
class ShortPauses : public Sleeper {
public:
    void sleepMs(int milliseconds) override {
        if (milliseconds >= 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        else if (milliseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(milliseconds * 100));
    }
};

/// A TCP port that is free on the gateway's address right now.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, GatewayAddress, &address.sin_addr);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string command(const std::string& typed) {
    return "console command \"" + typed + "\"";
}

/// Whether `wanted` occur in `lines` in this order (other lines between them).
::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted) {
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line == wanted[next]) ++next;
    if (next == wanted.size()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& line : lines)
        all += "  " + line + "\n";
    return ::testing::AssertionFailure() << "missing \"" << wanted[next] << "\" in:\n" << all;
}

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pyftpdlibInstalled())
            GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/deps installs it)";
        store = new wxFileConfig("Kelmot", wxEmptyString, directory.path("Kelmot.conf"),
                                 wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        previous = wxConfigBase::Set(store);
        settings = new SettingsDialog(nullptr, wxID_ANY, "Settings");
        SettingsDialog::setInstance(settings);
        dialog = new SystemUpdateDialog(nullptr, wxID_ANY, "System Update");
        dialog->setSleeper(pauses);
        dialog->serialPort().setReadLimit(1000);
    }
    void TearDown() override {
        if (!dialog) return;
        dialog->Destroy();
        settings->Destroy();
        pumpEvents();
        delete wxConfigBase::Set(previous);
    }

    /// An emulated gateway of `generation` whose console and FTP server the settings name.
    void startGateway(const std::string& generation) {
        const int ftpPort = freePort();
        ASSERT_NE(0, ftpPort);
        emulator = std::make_unique<e2e::Emulator>(std::vector<std::string>{
            "--console", "--generation", generation, "--console-delay-scale", "0.1", "--ftp-port",
            std::to_string(ftpPort), "--ftp-password", "s3cret", "--state", directory.path("state"),
            "--discovery-port", "0", "--config-port", "0", "--base-address", GatewayAddress});
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, wxString(emulator->console()));
        store->Write(setting::UPDATE_FTP_PORT, static_cast<long>(ftpPort));
        store->Write(setting::UPDATE_FTP_PASSWORD, "s3cret");
        for (const char* name : {"kernel2.bin", "kernel3.bin", "root3.dsk"})
            directory.write(name, std::string(3000, 'k') + name);
        store->Write(setting::KERNEL2_PATH, wxString(directory.path("kernel2.bin")));
        store->Write(setting::KERNEL3_PATH, wxString(directory.path("kernel3.bin")));
        store->Write(setting::ROOT3_PATH, wxString(directory.path("root3.dsk")));
    }

    void click(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }

    /// The emulator's lines up to and including the first that `last` names, or until it
    /// has been quiet for a while.
    std::vector<std::string> emulatorLines(const std::string& last = "") {
        std::vector<std::string> lines;
        std::string line;
        while (emulator->output().readLine(line, e2e::Seconds(last.empty() ? 0.5 : 10))) {
            lines.push_back(line);
            if (!last.empty() && line == last) break;
        }
        return lines;
    }

    std::string log() const { return dialog->logControl()->GetValue().utf8_string(); }

    ScratchDirectory directory;
    ShortPauses pauses;
    wxConfigBase* store = nullptr;
    wxConfigBase* previous = nullptr;
    SettingsDialog* settings = nullptr;
    SystemUpdateDialog* dialog = nullptr;
    std::unique_ptr<e2e::Emulator> emulator;
};

} // namespace

TEST_F(UpdateDialogTest, CheckStatusReadsTheVersionsAndSetsTheClockOfEachGeneration) {
    struct Case {
        const char* generation;
        bool rootVersion;
        const char* clockCommand;
    };
    for (const Case& c : {Case{"2", false, "hwclock --systohc"}, Case{"3", true, "hwclock -w"}}) {
        SCOPED_TRACE(std::string("generation ") + c.generation);
        startGateway(c.generation);
        if (HasFatalFailure()) return;
        dialog->logControl()->Clear();
        click(SystemUpdateDialog::CheckStatusId);

        const std::string text = log();
        EXPECT_NE(std::string::npos,
                  text.find(std::string("    Kernel Version is: ") + c.generation + "."))
            << text;
        EXPECT_EQ(c.rootVersion, text.find("    Root Version is: ") != std::string::npos) << text;
        EXPECT_NE(std::string::npos, text.find("    User Version is: ")) << text;
        EXPECT_NE(std::string::npos, text.find("Setting Gateway Date/Time\n")) << text;
        EXPECT_EQ(std::string::npos, text.find("Error")) << text;

        std::vector<std::string> lines = emulatorLines();
        std::vector<std::string> wanted = {command("kversion")};
        if (c.rootVersion) wanted.push_back(command("fsversion"));
        wanted.push_back(command("cat /etc/version"));
        EXPECT_TRUE(inOrder(lines, wanted));
        bool dateSet = false, clockSet = false;
        for (const std::string& line : lines) {
            dateSet = dateSet || line.rfind("console date set to ", 0) == 0;
            clockSet = clockSet || line == command(c.clockCommand);
        }
        EXPECT_TRUE(dateSet) << "the gateway took the time stamp";
        EXPECT_TRUE(clockSet);
        emulator->stop();
    }
}

TEST_F(UpdateDialogTest, UpdateKernelOnAV2GatewayFlashesTheKernelAndReboots) {
    startGateway("2");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(dialog->runAction(UpdateAction::UpdateKernel)) << log();

    EXPECT_TRUE(
        inOrder(emulatorLines(command("/bin/reboot")),
                {command("kversion"), command("dhcpcd eth0 &"), command("ifconfig eth0"),
                 command("downramdisk"), command("mount -t ramfs none /ramdisk -o maxsize=4600 &"),
                 command("inetd &"), "console ftp stored /ramdisk/kernel2.bin",
                 command("upkernel /ramdisk/kernel2.bin"),
                 "console upkernel wrote /ramdisk/kernel2.bin to flash",
                 "console ftp deleted /ramdisk/kernel2.bin", command("/bin/reboot")}));
    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("    IPAddress is: 127.0.7.1\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Updating kernel partition...\n    File copied\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("    Flash write complete. Cleaning up files.\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find("Update complete. Device will reboot...\n")) << text;
}

TEST_F(UpdateDialogTest, UpdateKernelOnAV3GatewayWritesKernelAndRootThenRestoresDefaults) {
    startGateway("3");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(dialog->runAction(UpdateAction::UpdateKernel)) << log();

    EXPECT_TRUE(
        inOrder(emulatorLines(command("stdef")),
                {command("kversion"), command("inetd &"), "console ftp stored /ramdisk/kernel3.bin",
                 command("upkernel /ramdisk/kernel3.bin"),
                 "console upkernel wrote /ramdisk/kernel3.bin to flash",
                 "console ftp deleted /ramdisk/kernel3.bin", "console booted", command("kversion"),
                 command("inetd &"), "console ftp stored /ramdisk/root3.dsk",
                 command("upkernel /ramdisk/root3.dsk"),
                 "console upkernel wrote /ramdisk/root3.dsk to flash",
                 "console ftp deleted /ramdisk/root3.dsk", command("stdef")}));
    const std::string text = log();
    EXPECT_NE(std::string::npos, text.find("    Waiting for gateway to boot...\n")) << text;
    EXPECT_NE(std::string::npos, text.find("Update complete. Device will reboot...\n")) << text;
}

TEST(UpdateDialogPortTest, EveryButtonWithoutAUsablePortShowsThePortError) {
    ScratchDirectory directory;
    auto* store = new wxFileConfig("Kelmot", wxEmptyString, directory.path("Kelmot.conf"),
                                   wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase* previous = wxConfigBase::Set(store);
    auto* settings = new SettingsDialog(nullptr, wxID_ANY, "Settings");
    SettingsDialog::setInstance(settings);
    auto* dialog = new SystemUpdateDialog(nullptr, wxID_ANY, "System Update");

    const std::string noPort = "Failed to open serial port \"No Port Set\". Make sure the "
                               "hardware exists and is not in use by another application.";
    for (int id : {SystemUpdateDialog::CheckStatusId, SystemUpdateDialog::UpdateKernelId,
                   SystemUpdateDialog::UpdateUserId, SystemUpdateDialog::UpdateAllId}) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog);
        wxTEST_DIALOG(dialog->GetEventHandler()->ProcessEvent(event),
                      ExpectMessage(wxID_OK, "Error", noPort));
    }
    store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, wxString(directory.path("no-such-tty")));
    wxTEST_DIALOG(dialog->runAction(UpdateAction::CheckStatus),
                  ExpectMessage(wxID_OK, "Error",
                                "Failed to open serial port \"" + directory.path("no-such-tty") +
                                    "\". Make sure the hardware exists and is not in use by "
                                    "another application."));
    EXPECT_EQ("", dialog->logControl()->GetValue());

    dialog->Destroy();
    settings->Destroy();
    pumpEvents();
    delete wxConfigBase::Set(previous);
}
