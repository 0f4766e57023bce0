// The serial console through its pty, driven the way the firmware update drives it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/Trace.h"
#include "settings/SettingKeys.h"
#include "support/Emulator.h"
#include "support/PtyClient.h"
#include "support/TempDir.h"
#include "support/UpdateFakes.h"
#include "update/SequenceControl.h"
#include "update/UpdateSequences.h"
#include "update/WinSerial.h"

using namespace kelmot::e2e;
using std::chrono::milliseconds;

namespace {

// Starts the console emulator with the discovery and configuration ports at 0. The delay scale
// defaults to "0.01"; the reboot test passes "0.1".
std::vector<std::string> consoleArgs(std::vector<std::string> extra,
                                     const std::string& scale = "0.01") {
    std::vector<std::string> args = {
        "--console", "--console-delay-scale", scale, "--discovery-port", "0", "--config-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Sends a command and returns what the console printed up to the next prompt.
std::string run(PtyClient& console, const std::string& command) {
    // Clears the buffer, types the command, then waits for its echo with CRLF and for the prompt.
    // For "cmd\r\nout\r\n# " it returns "out\r\n", running from after the echo to the last prompt
    // plus its CRLF. With no output, the echo's own CRLF begins the prompt, so "cmd\r\n# " puts
    // start and end at the same index and gives "". A missing echo or prompt gives "<no prompt>".
    console.clear();
    console.type(command);
    std::string prompt = "\r\n# ";
    if (!console.waitFor(command + "\r\n") || !console.waitFor(prompt)) return "<no prompt>";
    const std::string& text = console.text();
    auto start = text.find(command + "\r\n") + command.size() + 2;
    return text.substr(start, text.rfind(prompt) + 2 - start);
}

// The version scan of the firmware update: a non-empty run of other characters, then
// major.minor[.patch].
bool scanVersion(const std::string& answer, long& major, long& minor, long& patch) {
    // The skipped scan set must match at least one character, so an answer that starts with a
    // digit or a dot fails. "Linux version 3.10.108" gives 3, 10 and 108. A two-part version also
    // passes, with patch left at 0.
    major = minor = patch = 0;
    return std::sscanf(answer.c_str(), "%*[^0123456789.]%li.%li.%li", &major, &minor, &patch) >= 2;
}

} // namespace

TEST(Console, EchoesEveryCharacterAndPromptsAfterEachCommand) {
    Emulator emulator(consoleArgs({}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    PtyClient console(emulator.console());
    ASSERT_TRUE(console.opened()) << emulator.console();
    // An empty command is typed first, so the opening prompt is seen before run clears the buffer.
    console.type("");
    EXPECT_TRUE(console.waitFor("\r\n# "));
    EXPECT_EQ("-sh: frobnicate: not found\r\n", run(console, "frobnicate"));
    EXPECT_EQ("", run(console, "hwclock -w"));
    EXPECT_EQ("", run(console, "cd /ramdisk"));
    EXPECT_EQ("", run(console, "ls")) << "the RAM disk starts empty";
    EXPECT_EQ("-sh: cd: can't cd to /nowhere\r\n", run(console, "cd /nowhere"));
}

TEST(Console, VersionsFollowTheGeneration) {
    struct Case {
        std::vector<std::string> args;
        long major, minor, patch;
        bool hasRoot;
    };
    // Generation 2 means kernel 2.6.28 and no root version, and generation 3 means 3.10.108 with
    // one. --kernel-version sets the kernel version, here with a root version present.
    const Case cases[] = {
        {{"--generation", "2"}, 2, 6, 28, false},
        {{"--generation", "3"}, 3, 10, 108, true},
        {{"--kernel-version", "4.1.7"}, 4, 1, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        Emulator emulator(consoleArgs(c.args));
        ASSERT_TRUE(emulator.ok()) << emulator.errors();
        PtyClient console(emulator.console());
        long major, minor, patch;
        std::string kernel = run(console, "kversion");
        ASSERT_TRUE(scanVersion(kernel, major, minor, patch)) << kernel;
        EXPECT_EQ(c.major, major);
        EXPECT_EQ(c.minor, minor);
        EXPECT_EQ(c.patch, patch);
        std::string root = run(console, "fsversion");
        // fsversion must scan as a version only when the case has a root image.
        EXPECT_EQ(c.hasRoot, scanVersion(root, major, minor, patch)) << root;
        std::string user = run(console, "cat /etc/version");
        EXPECT_NE(std::string::npos, user.find("user image")) << user;
        // The user image's version text must hold only 7-bit bytes.
        for (char byte : user)
            EXPECT_EQ(0, byte & 0x80);
    }
}

TEST(Console, DhcpThenIfconfigGivesTheGatewayAddress) {
    Emulator emulator(consoleArgs({"--base-address", "127.0.5.20"}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    PtyClient console(emulator.console());
    EXPECT_NE("<no prompt>", run(console, "dhcpcd eth0 &"));
    std::string ifconfig = run(console, "ifconfig eth0");
    char address[20] = {};
    auto at = ifconfig.find("inet addr:");
    ASSERT_NE(std::string::npos, at) << ifconfig;
    // The address runs up to the next space, at most 19 characters.
    ASSERT_EQ(1, std::sscanf(ifconfig.c_str() + at, "inet addr:%19[^ ]", address));
    EXPECT_EQ("127.0.5.20", std::string(address));
    EXPECT_NE(std::string::npos, ifconfig.find("HWaddr 00:90:E8:00:00:01"));
}

TEST(Console, FlashAsksForConfirmationAndReportsCompletion) {
    TempDir state;
    Emulator emulator(consoleArgs({"--state", state.path(), "--generation", "2"}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    // Files under console-root in the state directory appear on the console as paths from /, so
    // this is /ramdisk/kernel.bin with 3000 bytes.
    state.write("console-root/ramdisk/kernel.bin", std::string(3000, 'k'));
    PtyClient console(emulator.console());

    EXPECT_EQ("upkernel: /ramdisk/missing.bin: No such file or directory\r\n",
              run(console, "upkernel /ramdisk/missing.bin"));

    // Both flash tools ask the same way: the size is in the question, no prompt shows until the
    // answer, and on generation 2 no reboot follows "OK. Please".
    for (const std::string tool : {"upkernel", "bf"}) {
        console.clear();
        console.type(tool + " /ramdisk/kernel.bin");
        ASSERT_TRUE(console.waitFor("(y/n) ")) << console.text();
        EXPECT_NE(std::string::npos, console.text().find("3000 bytes"));
        EXPECT_EQ(std::string::npos, console.text().find("# ")) << "no prompt while asking";
        console.type("y");
        ASSERT_TRUE(console.waitFor("OK. Please")) << console.text();
        EXPECT_TRUE(console.waitFor("\r\n# "));
        EXPECT_EQ(std::string::npos, console.text().find("going down")) << "V2 waits for a reboot";
    }

    console.clear();
    console.type("upkernel /ramdisk/kernel.bin");
    ASSERT_TRUE(console.waitFor("(y/n) "));
    // Answering n must abort without flashing and prompt again.
    console.type("n");
    ASSERT_TRUE(console.waitFor("Aborted.\r\n# ")) << console.text();
    EXPECT_EQ(std::string::npos, console.text().find("OK. Please"));
    std::string line;
    // The upkernel write confirmed with y earlier must be reported on the output within a second.
    EXPECT_TRUE(emulator.output().waitForPrefix("console upkernel wrote /ramdisk/kernel.bin", line,
                                                Seconds(1)));
}

TEST(Console, GenerationThreeRestartsAfterAKernelButNotAfterARootImage) {
    TempDir state;
    Emulator emulator(consoleArgs({"--state", state.path()}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    state.write("console-root/ramdisk/root.dsk", std::string(100, 'r'));
    state.write("console-root/ramdisk/kernel.bin", std::string(100, 'k'));
    PtyClient console(emulator.console());

    // A root image flashed with upkernel does not restart the console. The text is not cleared
    // first, so the check covers everything since the pty was opened.
    console.type("upkernel /ramdisk/root.dsk");
    ASSERT_TRUE(console.waitFor("(y/n) "));
    console.type("y");
    ASSERT_TRUE(console.waitFor("OK. Please"));
    ASSERT_TRUE(console.waitFor("\r\n# "));
    EXPECT_EQ(std::string::npos, console.text().find("going down"));

    console.clear();
    console.type("upkernel /ramdisk/kernel.bin");
    ASSERT_TRUE(console.waitFor("(y/n) "));
    console.type("y");
    ASSERT_TRUE(console.waitFor("OK. Please"));
    // A kernel does restart it, ending with the console's banner and a fresh prompt.
    ASSERT_TRUE(console.waitFor("The system is going down")) << console.text();
    ASSERT_TRUE(console.waitFor("DA7110 gateway console\r\n# "));
}

TEST(Console, TarUnpacksAnUploadedArchiveAndRefusesAMissingOne) {
    TempDir state;
    Emulator emulator(consoleArgs({"--state", state.path()}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    // 1024 zero bytes are two empty 512-byte tar blocks, the end-of-archive marker with no
    // entries. The doubled space in the command must be accepted.
    state.write("console-root/ramdisk/user.tar", std::string(1024, '\0'));
    PtyClient console(emulator.console());
    EXPECT_EQ("", run(console, "cd /"));
    EXPECT_EQ("", run(console, "tar -xf  /ramdisk/user.tar"));
    EXPECT_NE(std::string::npos,
              run(console, "tar -xf /ramdisk/other.tar").find("Cannot open: No such file"));
}

TEST(Console, RebootPrintsBootMessagesIgnoresInputAndPromptsAgain) {
    TempDir state;
    // Delays run at 0.1 instead of 0.01, so the boot lasts long enough for a typed command to land
    // inside it.
    Emulator emulator(consoleArgs({"--state", state.path()}, "0.1"));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    PtyClient console(emulator.console());
    for (const std::string command : {"/bin/reboot", "stdef"}) {
        SCOPED_TRACE(command);
        // A fresh file is written each round, so each reboot is shown to empty the RAM disk again.
        state.write("console-root/ramdisk/left.bin", "x");
        console.clear();
        console.type(command);
        ASSERT_TRUE(console.waitFor("The system is going down"));
        console.type("kversion"); // typed while the kernel boots: lost
        // The kernel banner and the prompt each get up to 3000 ms at this scale.
        ASSERT_TRUE(console.waitFor("Linux version 3.10.108", milliseconds(3000)))
            << console.text();
        ASSERT_TRUE(console.waitFor("\r\n# ", milliseconds(3000))) << console.text();
        EXPECT_EQ(std::string::npos, console.text().find("kversion"));
        // The text ends with "# ", so a '#' at size minus 2 means no earlier prompt or echoed
        // input slipped in.
        EXPECT_EQ(console.text().size() - 2, console.text().find('#'))
            << "only the final prompt holds '#'";
        EXPECT_EQ("", run(console, "ls /ramdisk")) << "the RAM disk does not survive a reboot";
    }
    std::string line;
    EXPECT_TRUE(emulator.output().waitForPrefix("console booted", line));
}

TEST(Console, DateAcceptsTheUpdatersTimeStamp) {
    Emulator emulator(consoleArgs({}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    PtyClient console(emulator.console());
    // "%m%d%H%M%C%Y.%S" puts the century before a four-digit year.
    EXPECT_EQ("Sat Mar 16 14:05:00 UTC 2024\r\n", run(console, "date  03161405202024.00"));
    // The stamp above splits as month 03, day 16, 14:05, century 20, year 24 and seconds 00,
    // giving Sat Mar 16 14:05:00 2024. Eight nines name no valid date and are refused.
    EXPECT_EQ("date: invalid date '99999999'\r\n", run(console, "date 99999999"));
}

namespace {

// Puts "uploaded" images straight onto the emulated gateway's RAM disk, so the console
// part of an update runs without an FTP server.
class RamDiskUploader : public kelmot::ImageUploader {
public:
    // Maps each remote path onto the console root by plain concatenation, so paths must start with
    // '/'. connect and setBinary always succeed.
    explicit RamDiskUploader(std::string consoleRoot) : root(std::move(consoleRoot)) {}
    bool connect(const std::string&, std::uint16_t, const std::string&,
                 const std::string&) override {
        return true;
    }
    bool setBinary() override { return true; }
    bool upload(const std::string& remotePath, std::istream& content) override {
        // The whole stream is copied, and success is the file stream's state after the write.
        std::ofstream file(root + remotePath, std::ios::binary);
        file << std::string(std::istreambuf_iterator<char>(content), {});
        return static_cast<bool>(file);
    }
    bool remove(const std::string& remotePath) override {
        // std::filesystem::remove gives false when the file did not exist.
        return std::filesystem::remove(root + remotePath);
    }
    void close() override {}

private:
    std::string root;
};

// The real pauses at a tenth of their length, except the boot wait's 20 s; all of them end
// when the sequence is stopped.
class TenthPauses : public kelmot::Sleeper {
public:
    explicit TenthPauses(const kelmot::CancelToken& token) : token(token) {}
    // Pauses of 20000 ms or more run in full. Shorter ones run at a tenth in whole milliseconds,
    // so 15 gives 1. Waiting on the token is what lets a stop end any of them early.
    void sleepMs(int milliseconds) override {
        token.waitFor(milliseconds >= 20000 ? milliseconds : milliseconds / 10);
    }

private:
    const kelmot::CancelToken& token;
};

// Presses Cancel from another thread a moment after the log shows `line`.
class CancelAfterLine : public kelmot::test::RecordingLog {
public:
    // Reacts only to an append equal to `line` as a single piece, and only once, since a started
    // thread stays joinable.
    CancelAfterLine(kelmot::SequenceControl& control, std::string line)
        : control(control), line(std::move(line)) {}
    // Joins so that the thread never outlives control; a std::thread destroyed while still
    // joinable would call std::terminate.
    ~CancelAfterLine() override {
        if (canceller.joinable()) canceller.join();
    }
    void append(std::string_view added) override {
        RecordingLog::append(added);
        if (added != line || canceller.joinable()) return;
        // The stop is requested 200 ms later from its own thread, so the sequence has already
        // moved on from logging the line.
        canceller = std::thread([this] {
            std::this_thread::sleep_for(milliseconds(200));
            control.requestStop();
        });
    }

private:
    kelmot::SequenceControl& control;
    std::string line;
    std::thread canceller;
};

} // namespace

TEST(Console, CancelCutsTheBootWaitShortAndReleasesTheLine) {
    using namespace kelmot;
    TempDir state;
    // Generation 2, with only the kernel and user images configured.
    Emulator emulator(consoleArgs({"--state", state.path(), "--generation", "2"}));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    // Silences the trace, where the serial port writes its failure lines.
    ScopedTraceSink quiet(silentTraceSink());
    test::MapSettings settings;
    settings.strings[setting::UPDATE_SERIAL_PORT_DEVICE] = emulator.console();
    settings.strings[setting::KERNEL2_PATH] = state.write("kernel2.bin", std::string(300, 'k'));
    settings.strings[setting::USER2_PATH] = state.write("user2.img", std::string(300, 'u'));

    SequenceControl control;
    TenthPauses pauses(control.token());
    CancelAfterLine log(control, "    Waiting for gateway to boot...\n");
    RamDiskUploader uploader(state.path("console-root"));
    WinSerial port;
    // A read never waits more than 1000 ms, and the cancel token ends a read as soon as the stop
    // comes.
    port.setReadLimit(1000);
    port.setCancelToken(&control.token());
    UpdateSequences update(port, log, settings, uploader, pauses);
    update.setControl(&control);

    const auto start = std::chrono::steady_clock::now();
    // TenthPauses keeps the boot wait at its full 20 s, so finishing within 15 s shows the stop
    // cut it short.
    EXPECT_EQ(update.run(UpdateAction::UpdateAll), UpdateOutcome::Cancelled) << log.text;
    const auto afterBootWait = std::chrono::steady_clock::now() - start;
    EXPECT_LT(afterBootWait, std::chrono::seconds(15)) << "the 20 s pause was not cut short";
    // The log must end with this line, naming step 7 of 13.
    const std::string end = "Update All cancelled during step 7 of 13 (Wait for the gateway "
                            "to boot).\n";
    ASSERT_GE(log.text.size(), end.size());
    EXPECT_EQ(log.text.substr(log.text.size() - end.size()), end);

    WinSerial other;
    // Opening the console again succeeds only if the update closed its port on the way out.
    other.setPortName(emulator.console());
    EXPECT_TRUE(other.open()) << "the update let go of the line";
    std::string line;
    // The reboot was typed before the stop, and no kversion may follow within half a second.
    EXPECT_TRUE(emulator.output().waitForPrefix("console command \"/bin/reboot\"", line));
    EXPECT_FALSE(
        emulator.output().waitForPrefix("console command \"kversion\"", line, Seconds(0.5)))
        << "nothing was typed after the stop";
}
