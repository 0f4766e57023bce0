// The update dialog against an emulated gateway: its console on a pty, its FTP server on
// loopback. Actions run on the dialog's worker thread; the tests pump events until the
// action ends, as the window's main loop would. Pauses run at about a tenth of their
// length, as do the emulator's console delays, so the gateway's timing relative to the
// updater stays close to a real line's; the tests of Cancel keep the real pauses where
// they show that Cancel cuts them short.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/Sleeper.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsDialog.h"
#include "support/Emulator.h"
#include "support/GuiTest.h"
#include "support/UpdateFakes.h"
#include "update/SystemUpdateDialog.h"
#include "update/WinSerial.h"

using namespace kelmot;
using namespace kelmot::test;

using kelmot::test::pyftpdlibInstalled;
using kelmot::test::ShortPauses;

namespace {

const char* const GatewayAddress = "127.0.7.1";
// One minute, the default wait for an action to end in awaitEnd and the longest pumpUntil waits;
// the tests that prove Cancel cut a pause pass shorter limits instead.
constexpr int ActionLimitMs = 60000;

/// A TCP port that is free on the gateway's address right now.
int freePort() {
    // Binding with port 0, left so by the zeroed sockaddr_in, makes the kernel pick a free
    // ephemeral port; getsockname then reads which one it chose, and closing the socket frees it
    // for the emulator's FTP server.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, GatewayAddress, &address.sin_addr);
    socklen_t size = sizeof address;
    // Stays 0 when bind or getsockname fails, and startGateway asserts it is not 0.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// The line the emulator writes for each console command it receives, e.g. command("kversion")
// gives console command "kversion"; the tests compare emulator output against these lines exactly.
std::string command(const std::string& typed) {
    return "console command \"" + typed + "\"";
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The size check comes first so text.size() - end.size() cannot wrap round when text is shorter
// than end.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/// Whether `wanted` occur in `lines` in this order (other lines between them).
::testing::AssertionResult inOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& wanted) {
    // Greedy subsequence match: each line equal to the next wanted entry advances `next`, so for
    // lines {a, x, b} and wanted {a, b} it reaches 2 and succeeds. An empty wanted list always
    // succeeds. On failure wanted[next] is in range, because next < wanted.size(), and it names
    // the first entry not matched.
    std::size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line == wanted[next]) ++next;
    if (next == wanted.size()) return ::testing::AssertionSuccess();
    std::string all;
    for (const std::string& line : lines)
        all += "  " + line + "\n";
    return ::testing::AssertionFailure() << "missing \"" << wanted[next] << "\" in:\n" << all;
}

/// Whether the pieces occur in `text` in this order.
::testing::AssertionResult inOrder(const std::string& text,
                                   const std::vector<std::string>& pieces) {
    // Each piece is searched from just past the end of the previous match, so pieces cannot
    // overlap or be matched out of order: for text "ab" and pieces {"a", "b"}, "a" is found at 0,
    // `at` becomes 1, and "b" is found at 1.
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        const std::size_t found = text.find(piece, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing \"" << piece << "\" in:\n" << text;
        at = found + piece.size();
    }
    return ::testing::AssertionSuccess();
}

/// The update dialog on a scratch configuration store; no gateway.
class UpdateWindowTest : public ::testing::Test {
protected:
    // A wxFileConfig in the scratch directory becomes the global config store, so what the tests
    // write to `store` is what the dialogs see. The settings dialog is built and given the update
    // pages before the update dialog exists.
    void SetUp() override {
        store = new wxFileConfig("Kelmot", wxEmptyString, directory.path("Kelmot.conf"),
                                 wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        // wxConfigBase::Set returns the store it replaces; TearDown puts that one back and deletes
        // the scratch one that Set then returns.
        previous = wxConfigBase::Set(store);
        settings = new SettingsDialog(nullptr, wxID_ANY, "Settings");
        SystemUpdateDialog::registerSettingsPages(*settings);
        dialog = new SystemUpdateDialog(nullptr, wxID_ANY, "System Update");
        // ShortPauses runs the dialog's pauses at about a tenth of their length; tests that must
        // show Cancel cutting a real pause pass nullptr instead.
        dialog->setSleeper(&pauses);
        dialog->setSerialReadLimit(1000);
    }
    // wx deletes destroyed top-level windows later, from the event loop, so pumpEvents runs the
    // pending deletions before the config store they read is deleted. The null checks cover a test
    // that already destroyed the dialog, and a skipped UpdateDialogTest where SetUp never created
    // anything.
    void TearDown() override {
        if (dialog) dialog->Destroy();
        if (settings) settings->Destroy();
        pumpEvents();
        if (store) delete wxConfigBase::Set(previous);
    }

    // The button event goes straight to the dialog's handler, not through the button, so a
    // disabled button does not block it; refusing a second action while one runs is left to the
    // dialog itself.
    void click(int id) {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }

    /// Pumps events until the running action has ended; false when it had not after
    /// `limitMs`.
    bool awaitEnd(int limitMs = ActionLimitMs) {
        return pumpUntil([this] { return !dialog->isRunning(); }, limitMs);
    }

    /// Clicks `id` and pumps events until the action it started has ended.
    void clickAndAwait(int id) {
        // The ASSERT only returns from this helper, so callers check HasFatalFailure() afterwards
        // before going on.
        click(id);
        ASSERT_TRUE(awaitEnd()) << log();
    }

    // The id must name a child window of the dialog: FindWindow's result is used unchecked.
    bool buttonEnabled(int id) const { return dialog->FindWindow(id)->IsEnabled(); }
    std::string log() const { return dialog->logControl()->GetValue().utf8_string(); }
    std::string stepText() const { return dialog->progressText()->GetLabel().utf8_string(); }

    // Members outlive TearDown, where the dialog that holds a pointer to `pauses` is destroyed.
    ScratchDirectory directory;
    ShortPauses pauses;
    wxConfigBase* store = nullptr;
    wxConfigBase* previous = nullptr;
    SettingsDialog* settings = nullptr;
    SystemUpdateDialog* dialog = nullptr;
};

/// The dialog with an emulated gateway.
class UpdateDialogTest : public UpdateWindowTest {
protected:
    // GTEST_SKIP leaves SetUp at once, so the base SetUp never runs and every pointer stays null
    // for TearDown.
    void SetUp() override {
        if (!pyftpdlibInstalled())
            GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/deps installs it)";
        UpdateWindowTest::SetUp();
    }

    /// An emulated gateway of `generation` whose console and FTP server the settings name.
    void startGateway(const std::string& generation) {
        // Called once per case by the looping tests: the new emulator replaces the old through
        // unique_ptr assignment, and the settings and image files are written again each time.
        const int ftpPort = freePort();
        ASSERT_NE(0, ftpPort);
        // A console delay scale of 0.1 matches ShortPauses, keeping the gateway's timing relative
        // to the updater close to a real line's; discovery and config ports of 0 are passed for
        // the services these tests do not use.
        emulator = std::make_unique<e2e::Emulator>(std::vector<std::string>{
            "--console", "--generation", generation, "--console-delay-scale", "0.1", "--ftp-port",
            std::to_string(ftpPort), "--ftp-password", "s3cret", "--state", directory.path("state"),
            "--discovery-port", "0", "--config-port", "0", "--base-address", GatewayAddress});
        ASSERT_TRUE(emulator->ok()) << emulator->errors();
        // The console's device path, FTP port and password go into the store the dialog reads, so
        // the dialog talks to this emulator.
        store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, wxString(emulator->console()));
        store->Write(setting::UPDATE_FTP_PORT, static_cast<long>(ftpPort));
        store->Write(setting::UPDATE_FTP_PASSWORD, "s3cret");
        // Each image is 3000 bytes of 'k' followed by its own name, so no two files have the same
        // content.
        for (const char* name : {"kernel2.bin", "user2.img", "kernel3.bin", "root3.dsk"})
            directory.write(name, std::string(3000, 'k') + name);
        store->Write(setting::KERNEL2_PATH, wxString(directory.path("kernel2.bin")));
        store->Write(setting::USER2_PATH, wxString(directory.path("user2.img")));
        store->Write(setting::KERNEL3_PATH, wxString(directory.path("kernel3.bin")));
        store->Write(setting::ROOT3_PATH, wxString(directory.path("root3.dsk")));
    }

    /// The emulator's lines up to and including the first that `last` names, or until it
    /// has been quiet for a while.
    std::vector<std::string> emulatorLines(const std::string& last = "") {
        // With no `last` it reads until the emulator has been quiet for half a second; with `last`
        // it waits up to 10 s for each line and stops right after the first line equal to `last`.
        std::vector<std::string> lines;
        std::string line;
        while (emulator->output().readLine(line, e2e::Seconds(last.empty() ? 0.5 : 10))) {
            lines.push_back(line);
            if (!last.empty() && line == last) break;
        }
        return lines;
    }

    /// Whether the console port is free again: the transceiver takes it exclusively.
    bool portReleased() {
        // Opening the console succeeds only once the dialog's transceiver has let go of it, since
        // it takes the port exclusively; the probe closes again at once so it does not hold the
        // port itself.
        WinSerial probe;
        probe.setPortName(emulator->console());
        const bool opened = probe.open();
        probe.close();
        return opened;
    }

    std::unique_ptr<e2e::Emulator> emulator;
};

} // namespace

// Generation 2 has no root version and sets its clock with "hwclock --systohc"; generation 3 reads
// the root version with fsversion and uses "hwclock -w".
TEST_F(UpdateDialogTest, CheckStatusReadsTheVersionsAndSetsTheClockOfEachGeneration) {
    struct Case {
        const char* generation;
        bool rootVersion;
        const char* clockCommand;
    };
    for (const Case& c : {Case{"2", false, "hwclock --systohc"}, Case{"3", true, "hwclock -w"}}) {
        SCOPED_TRACE(std::string("generation ") + c.generation);
        startGateway(c.generation);
        // ASSERTs in startGateway and clickAndAwait end only those helpers, so the test returns
        // here itself.
        if (HasFatalFailure()) return;
        // Cleared so each generation's log is checked on its own.
        dialog->logControl()->Clear();
        clickAndAwait(SystemUpdateDialog::CheckStatusId);
        if (HasFatalFailure()) return;

        const std::string text = log();
        EXPECT_TRUE(has(text, std::string("    Kernel Version is: ") + c.generation + ".")) << text;
        EXPECT_EQ(c.rootVersion, has(text, "    Root Version is: ")) << text;
        EXPECT_TRUE(has(text, "    User Version is: ")) << text;
        EXPECT_TRUE(has(text, "Setting Gateway Date/Time\n")) << text;
        EXPECT_FALSE(has(text, "Error")) << text;
        // The shell's prompt after the version answer is no line of the log, and the
        // console's line ends make no empty lines.
        std::istringstream shown(text);
        for (std::string line; std::getline(shown, line);) {
            // Trailing spaces and carriage returns are stripped before the comparison, so a prompt
            // line "# \r" becomes "#" and fails the check.
            EXPECT_NE("#", line.substr(0, line.find_last_not_of(" \r") + 1)) << text;
            EXPECT_NE("", line) << text;
        }
        EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Completed);
        EXPECT_EQ(stepText(), "Check Status finished");

        // With no `last`, this reads until the emulator goes quiet, after the clock command.
        std::vector<std::string> lines = emulatorLines();
        std::vector<std::string> wanted = {command("kversion")};
        if (c.rootVersion) wanted.push_back(command("fsversion"));
        wanted.push_back(command("cat /etc/version"));
        EXPECT_TRUE(inOrder(lines, wanted));
        bool dateSet = false, clockSet = false;
        for (const std::string& line : lines) {
            // rfind(prefix, 0) == 0 is a starts-with test: it only looks for the prefix at
            // position 0.
            dateSet = dateSet || line.rfind("console date set to ", 0) == 0;
            clockSet = clockSet || line == command(c.clockCommand);
        }
        EXPECT_TRUE(dateSet) << "the gateway took the time stamp";
        EXPECT_TRUE(clockSet);
        // Stopped so the next case's startGateway starts a gateway of the other generation.
        emulator->stop();
    }
}

TEST_F(UpdateDialogTest, UpdateKernelOnAV2GatewayFlashesTheKernelAndReboots) {
    startGateway("2");
    if (HasFatalFailure()) return;
    // The upload runs on the worker thread, through the GUI library's FTP client.
    clickAndAwait(SystemUpdateDialog::UpdateKernelId);
    if (HasFatalFailure()) return;
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Completed) << log();

    // Reading up to the reboot line gives the whole sequence: address by DHCP, ramdisk mounted,
    // FTP upload, flash, file deleted, reboot.
    EXPECT_TRUE(
        inOrder(emulatorLines(command("/bin/reboot")),
                {command("kversion"), command("dhcpcd eth0 &"), command("ifconfig eth0"),
                 command("downramdisk"), command("mount -t ramfs none /ramdisk -o maxsize=4600 &"),
                 command("inetd &"), "console ftp stored /ramdisk/kernel2.bin",
                 command("upkernel /ramdisk/kernel2.bin"),
                 "console upkernel wrote /ramdisk/kernel2.bin to flash",
                 "console ftp deleted /ramdisk/kernel2.bin", command("/bin/reboot")}));
    const std::string text = log();
    EXPECT_TRUE(has(text, "    IPAddress is: 127.0.7.1\n")) << text;
    EXPECT_TRUE(has(text, "Updating kernel partition...\n    File copied\n")) << text;
    EXPECT_TRUE(has(text, "    Flash write complete. Cleaning up files.\n")) << text;
    EXPECT_TRUE(endsWith(text, "Update complete. Device will reboot...\n")) << text;
    // The gauge is full once the action has completed.
    EXPECT_EQ(dialog->progressGauge()->GetValue(), dialog->progressGauge()->GetRange());
}

TEST_F(UpdateDialogTest, AnImageInAFolderNamedInAnyLanguageIsFoundAndUploaded) {
    startGateway("2");
    if (HasFatalFailure()) return;
    // "Zoë Олег 測試", as an engineer's home folder may be named.
    const std::string folder =
        "Zo\xC3\xAB \xD0\x9E\xD0\xBB\xD0\xB5\xD0\xB3 \xE6\xB8\xAC\xE8\xA9\xA6";
    // The path goes through wxString::FromUTF8 so the folder's non-ASCII bytes reach the dialog
    // unchanged; on the gateway the file is still stored as /ramdisk/kernel2.bin.
    std::filesystem::create_directory(directory.path(folder));
    directory.write(folder + "/kernel2.bin", std::string(3000, 'k'));
    store->Write(setting::KERNEL2_PATH,
                 wxString::FromUTF8(directory.path(folder + "/kernel2.bin")));
    clickAndAwait(SystemUpdateDialog::UpdateKernelId);
    if (HasFatalFailure()) return;
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Completed) << log();
    EXPECT_TRUE(inOrder(emulatorLines(command("/bin/reboot")),
                        {"console ftp stored /ramdisk/kernel2.bin",
                         "console upkernel wrote /ramdisk/kernel2.bin to flash"}));
}

TEST_F(UpdateDialogTest, UpdateKernelOnAV3GatewayWritesKernelAndRootThenRestoresDefaults) {
    startGateway("3");
    if (HasFatalFailure()) return;
    clickAndAwait(SystemUpdateDialog::UpdateKernelId);
    if (HasFatalFailure()) return;
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Completed) << log();

    // A generation 3 kernel update writes the kernel, waits for the gateway to boot, then writes
    // the root image and ends with stdef.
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
    EXPECT_TRUE(has(text, "    Waiting for gateway to boot...\n")) << text;
    EXPECT_TRUE(has(text, "Update complete. Device will reboot...\n")) << text;
}

TEST_F(UpdateDialogTest, TheLogAndProgressFillWhileTheActionRunsAndTheButtonsRest) {
    startGateway("3");
    if (HasFatalFailure()) return;
    // No await: isRunning is already true right after the click, so the action has begun before
    // the event handler returns.
    click(SystemUpdateDialog::CheckStatusId);
    ASSERT_TRUE(dialog->isRunning());
    EXPECT_FALSE(dialog->startAction(UpdateAction::UpdateAll)) << "one action at a time";

    int growths = 0;
    std::size_t seen = 0;
    std::set<std::string> steps;
    std::set<int> restingButtons;
    // Each pass of the event loop calls this: it counts how often the log grew, records every step
    // label shown and every action button seen disabled, checks Cancel is enabled, and clicks
    // Update All, which must be refused each time.
    const bool ended = pumpUntil(
        [&] {
            if (!dialog->isRunning()) return true;
            const std::size_t length = log().size();
            if (length != seen) ++growths;
            seen = length;
            steps.insert(stepText());
            for (int id : {SystemUpdateDialog::CheckStatusId, SystemUpdateDialog::UpdateKernelId,
                           SystemUpdateDialog::UpdateUserId, SystemUpdateDialog::UpdateAllId})
                if (!buttonEnabled(id)) restingButtons.insert(id);
            EXPECT_TRUE(buttonEnabled(SystemUpdateDialog::CancelId));
            click(SystemUpdateDialog::UpdateAllId); // refused while one runs
            return false;
        },
        ActionLimitMs);
    ASSERT_TRUE(ended) << log();

    // Lines that all came at the end would arrive in one pass of the event loop.
    EXPECT_GE(growths, 3) << log();
    // Only the first three step labels of generation 3's Check Status are required to have been
    // seen.
    for (const char* step :
         {"Step 1 of 4: Read the kernel version", "Step 2 of 4: Read the root version",
          "Step 3 of 4: Read the user version"})
        EXPECT_EQ(steps.count(step), 1u) << step;
    // All four action buttons were seen disabled at some pass.
    EXPECT_EQ(restingButtons.size(), 4u);
    EXPECT_TRUE(buttonEnabled(SystemUpdateDialog::UpdateAllId));
    EXPECT_FALSE(buttonEnabled(SystemUpdateDialog::CancelId));
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Completed);
    std::string typed;
    // dhcpcd is the first command an Update All would send, as the kernel update's order shows, so
    // its absence means no refused click started or queued one.
    for (const std::string& line : emulatorLines())
        if (line.rfind("console command", 0) == 0) typed += line + "\n";
    EXPECT_FALSE(has(typed, command("dhcpcd eth0 &"))) << "no Update All was queued";
}

TEST_F(UpdateDialogTest, CancelBetweenStepsStopsThereCutsThePauseAndClosesThePort) {
    startGateway("2");
    if (HasFatalFailure()) return;
    // The test's other actions keep ShortPauses; this one needs the full pause to show Cancel
    // cutting it.
    dialog->setSleeper(nullptr); // the real 5 s pause after dhcpcd, which Cancel must cut
    click(SystemUpdateDialog::UpdateKernelId);
    ASSERT_TRUE(pumpUntil([this] { return has(log(), "Setting Network to DHCP:\n"); }, 20000))
        << log();
    click(SystemUpdateDialog::CancelId);
    // Cancel disables itself at once, so a second click cannot send another request.
    EXPECT_FALSE(buttonEnabled(SystemUpdateDialog::CancelId)) << "one request is enough";
    // Well inside the pause it interrupts.
    ASSERT_TRUE(awaitEnd(4000)) << log();

    const std::string text = log();
    EXPECT_TRUE(inOrder(text, {"Setting Network to DHCP:\n",
                               "Cancel requested: stopping at the next safe point.\n",
                               "Update Kernel cancelled during step 3 of 6 (Get an address by "
                               "DHCP).\n"}));
    EXPECT_FALSE(has(text, "Failed to get an IP Address")) << text;
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Cancelled);
    EXPECT_EQ(stepText(), "Update Kernel cancelled");
    EXPECT_TRUE(buttonEnabled(SystemUpdateDialog::UpdateKernelId));
    // The port is free again after the cancelled action.
    EXPECT_TRUE(portReleased());
    // The commands that follow dhcpcd in a kernel update were never sent.
    for (const std::string& line : emulatorLines()) {
        EXPECT_NE(line, command("ifconfig eth0"));
        EXPECT_NE(line, command("downramdisk"));
    }
}

TEST_F(UpdateDialogTest, CancelDuringAFlashWaitsForTheWriteThenStops) {
    startGateway("2");
    if (HasFatalFailure()) return;
    click(SystemUpdateDialog::UpdateKernelId);
    ASSERT_TRUE(pumpUntil([this] { return has(log(), "    Writing flash image. Please wait.\n"); },
                          ActionLimitMs))
        << log();
    // Cancel during the flash waits for the write and the file cleanup, then stops before the
    // reboot step.
    click(SystemUpdateDialog::CancelId);
    ASSERT_TRUE(awaitEnd()) << log();

    EXPECT_TRUE(inOrder(log(), {"    Writing flash image. Please wait.\n",
                                "Cancel requested: stopping once the flash write is complete.\n",
                                "    Flash write complete. Cleaning up files.\n",
                                "Update Kernel cancelled before step 6 of 6 (Restart the "
                                "gateway).\n"}));
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Cancelled);
    const std::vector<std::string> lines = emulatorLines();
    EXPECT_TRUE(inOrder(lines, {"console upkernel wrote /ramdisk/kernel2.bin to flash",
                                "console ftp deleted /ramdisk/kernel2.bin"}));
    for (const std::string& line : lines)
        EXPECT_NE(line, command("/bin/reboot"));
    EXPECT_TRUE(portReleased());
}

TEST_F(UpdateDialogTest, AMissingImageIsRefusedBeforeAnythingIsSent) {
    startGateway("2");
    if (HasFatalFailure()) return;
    // A path in the scratch directory that was never written, so opening it fails.
    const std::string missing = directory.path("kernel-2.6.bin");
    store->Write(setting::KERNEL2_PATH, wxString(missing));
    store->DeleteEntry(setting::KERNEL3_PATH);
    // wxTEST_DIALOG expects exactly this message box, answered with OK, while the action runs;
    // both images are reported, the missing V2 file and the unset V3 path.
    wxTEST_DIALOG(clickAndAwait(SystemUpdateDialog::UpdateKernelId),
                  ExpectMessage(wxID_OK, "Error",
                                "The image files for Update Kernel are not ready:\n\n"
                                "V2 kernel image: Could not open file " +
                                    missing +
                                    "\nV3 kernel image: no file is set\n\n"
                                    "Set them in the System Update settings and try again."));

    EXPECT_EQ(log(), "    V2 kernel image: Could not open file " + missing +
                         "\n    V3 kernel image: no file is set\n"
                         "Update Kernel stopped: step \"Check the image files\" failed.\n");
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Failed);
    // Not one console command reached the emulator: the image check fails before anything is
    // typed.
    for (const std::string& line : emulatorLines())
        EXPECT_NE(line.rfind("console command", 0), 0u) << line;
}

TEST_F(UpdateDialogTest, AFailedStepStopsTheActionWithTheStepNamed) {
    struct Case {
        const char* generation;
        int button;
        std::string stopped;
        std::vector<std::string> neverSent;
    };
    // A refused FTP login fails the kernel write; nothing after it may reach the gateway.
    const Case cases[] = {
        {"2",
         SystemUpdateDialog::UpdateAllId,
         "Update All stopped: step \"Write the kernel image\" failed.\n",
         {"hwclock --systohc", "bf /ramdisk/user2.img", "/bin/reboot"}},
        {"3",
         SystemUpdateDialog::UpdateKernelId,
         "Update Kernel stopped: step \"Write the kernel image\" failed.\n",
         {"stdef", "upkernel /ramdisk/kernel3.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("generation ") + c.generation);
        startGateway(c.generation);
        if (HasFatalFailure()) return;
        // The emulator's FTP password stays "s3cret", so this login is refused.
        store->Write(setting::UPDATE_FTP_PASSWORD, "wrong");
        dialog->logControl()->Clear();
        clickAndAwait(c.button);
        if (HasFatalFailure()) return;

        const std::string text = log();
        // The second line tells a refused login from a server that is not there.
        EXPECT_NE(std::string::npos,
                  text.find("Error: Could not establish FTP connection to host at 127.0.7.1\n"
                            "    The FTP server refused the login\n"))
            << text;
        EXPECT_TRUE(endsWith(text, c.stopped)) << text;
        EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Failed);
        int versionReads = 0;
        for (const std::string& line : emulatorLines()) {
            // kversion is read exactly once and the date is never set: the failure ends the action
            // before any later step.
            versionReads += line == command("kversion");
            EXPECT_NE(line.rfind("console date set to", 0), 0u) << line;
            for (const std::string& typed : c.neverSent)
                EXPECT_NE(line, command(typed));
        }
        EXPECT_EQ(versionReads, 1);
        emulator->stop();
    }
}

TEST_F(UpdateDialogTest, ClosingTheWindowHidesItAndTheActionGoesOn) {
    startGateway("2");
    if (HasFatalFailure()) return;
    dialog->Show();
    // The window is mapped first, as a window the user closes would be.
    pumpEvents(); // mapped, as a window the user closes is
    click(SystemUpdateDialog::CheckStatusId);
    // Close returns true and only hides the window; the action keeps running and completes.
    EXPECT_TRUE(dialog->Close());
    pumpEvents();
    EXPECT_FALSE(dialog->IsShown());
    ASSERT_TRUE(awaitEnd()) << log();
    EXPECT_EQ(dialog->lastOutcome(), UpdateOutcome::Completed) << log();
    EXPECT_TRUE(has(log(), "    Setting time to hardware clock\n")) << log();
}

TEST_F(UpdateDialogTest, DestroyingTheWindowDuringAnActionStopsItFirst) {
    startGateway("2");
    if (HasFatalFailure()) return;
    dialog->setSleeper(nullptr);
    click(SystemUpdateDialog::UpdateKernelId);
    ASSERT_TRUE(pumpUntil([this] { return has(log(), "Setting Network to DHCP:\n"); }, 20000))
        << log();
    dialog->Destroy();
    // Set to null so TearDown does not destroy the window a second time.
    dialog = nullptr;
    pumpEvents(); // deletes the window: it stops and waits for its worker
    // The console port is free after the window's deletion, and downramdisk, which follows the
    // DHCP step, was never sent.
    EXPECT_TRUE(portReleased());
    for (const std::string& line : emulatorLines())
        EXPECT_NE(line, command("downramdisk"));
}

TEST_F(UpdateWindowTest, EveryButtonWithoutAUsablePortShowsThePortError) {
    // With no port setting in the fresh store, the message names "No Port Set".
    const std::string noPort = "Failed to open serial port \"No Port Set\". Make sure the "
                               "hardware exists and is not in use by another application.";
    for (int id : {SystemUpdateDialog::CheckStatusId, SystemUpdateDialog::UpdateKernelId,
                   SystemUpdateDialog::UpdateUserId, SystemUpdateDialog::UpdateAllId}) {
        wxTEST_DIALOG(clickAndAwait(id), ExpectMessage(wxID_OK, "Error", noPort));
        // Each button is enabled again after its action fails.
        EXPECT_TRUE(buttonEnabled(id));
    }
    store->Write(setting::UPDATE_SERIAL_PORT_DEVICE, wxString(directory.path("no-such-tty")));
    // The synchronous run, as the screenshot program uses it.
    wxTEST_DIALOG(dialog->runAction(UpdateAction::CheckStatus),
                  ExpectMessage(wxID_OK, "Error",
                                "Failed to open serial port \"" + directory.path("no-such-tty") +
                                    "\". Make sure the hardware exists and is not in use by "
                                    "another application."));
    // The port failures go only to message boxes; nothing reaches the log.
    EXPECT_EQ("", log());
}

TEST_F(UpdateWindowTest, TheLogShowsConsoleAnswersWithoutThePromptLine) {
    struct Case {
        const char* reported;
        const char* shown;
    };
    // append drops a line holding only the prompt sign, with or without trailing spaces, and turns
    // "\r\n" into "\n"; a line that merely begins with "#" is kept.
    const Case cases[] = {
        {"    User Version is: KLM user 2.3\r\n# \n", "    User Version is: KLM user 2.3\n"},
        {"    User Version is: KLM\r\nbuild 7\r\n#\n", "    User Version is: KLM\nbuild 7\n"},
        {"Checking Kernel Version:\n", "Checking Kernel Version:\n"},
        // A line that only starts with the prompt's sign is the gateway's and stays.
        {"# comment\n", "# comment\n"},
        {"    Kernel Version is: 3.10.2\n", "    Kernel Version is: 3.10.2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        dialog->logControl()->Clear();
        dialog->append(c.reported);
        EXPECT_EQ(c.shown, log());
    }
}

TEST_F(UpdateWindowTest, SaveLogWritesTheLogAsAsciiAndReportsAFailure) {
    std::vector<long> styles;
    std::optional<wxString> chosen;
    // The chooser is replaced by this lambda, which records each request's style and returns
    // `chosen`; an empty optional stands for a cancelled chooser.
    dialog->setFileChooser([&](wxWindow*, const FileRequest& request) {
        styles.push_back(request.style);
        return chosen;
    });
    dialog->append("Checking User File System Version:\n    User Version is: caf\xe9 1.2\n");

    chosen = wxString(directory.path("update.log"));
    click(SystemUpdateDialog::SaveLogId);
    // The log's non-ASCII byte is written as '?' in the file.
    EXPECT_EQ(directory.read("update.log"),
              "Checking User File System Version:\n    User Version is: caf? 1.2\n");
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_TRUE(styles[0] & wxFD_SAVE);

    chosen.reset(); // the user cancelled the chooser: nothing is written, nothing shown
    // Added to the log but not saved, since the chooser is cancelled; it only appears in the file
    // after the save through the link.
    dialog->append("More\n");
    click(SystemUpdateDialog::SaveLogId);
    EXPECT_EQ(directory.read("update.log"),
              "Checking User File System Version:\n    User Version is: caf? 1.2\n");

    const std::string nowhere = directory.path("no-such-dir/update.log");
    chosen = wxString(nowhere);
    wxTEST_DIALOG(
        click(SystemUpdateDialog::SaveLogId),
        ExpectMessage(wxID_OK, "Error",
                      "Could not save the log to \"" + nowhere + "\": No such file or directory."));

    // A FIFO is refused, never waited on; a link is written through and stays a link.
    const std::string fifo = directory.path("fifo.log");
    // mkfifo makes the FIFO the dialog must refuse rather than open and block on.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    chosen = wxString(fifo);
    wxTEST_DIALOG(click(SystemUpdateDialog::SaveLogId),
                  ExpectMessage(wxID_OK, "Error",
                                "Could not save the log to \"" + fifo + "\": it is a FIFO."));
    const std::string link = directory.path("current.log");
    // The link's relative target resolves inside the scratch directory, so saving through it
    // rewrites update.log, now including "More", while the link itself stays a symlink.
    ASSERT_EQ(0, ::symlink("update.log", link.c_str()));
    chosen = wxString(link);
    click(SystemUpdateDialog::SaveLogId);
    EXPECT_EQ(directory.read("update.log"),
              "Checking User File System Version:\n    User Version is: caf? 1.2\nMore\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}
