// The update's actions against a scripted gateway console and a recording FTP client: the
// commands typed in order for each generation, the uploads, the completion waits with
// their responsiveness probe, and every way an upload is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "settings/SettingKeys.h"
#include "support/ScriptedConsole.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "support/UpdateFakes.h"
#include "update/StopScripts.h"
#include "update/UpdateSequences.h"

using namespace kelmot;
using kelmot::test::goesSilent;
using kelmot::test::ifconfigAnswer;
using kelmot::test::later;
using kelmot::test::Output;
using kelmot::test::readFails;
using kelmot::test::text;
using Strings = std::vector<std::string>;

namespace {

// The wall-clock instant handed to the fixture's FixedClock. The stamp below is the date command
// expected in every command list that sets the clock, so the two have to change together.
constexpr std::int64_t marchAfternoon = 1709647629; // 030515072024.09 one hour ahead
const char* const stamp = "date  030515072024.09";
// The default reply to "y". It holds the completion text followed by a prompt, so a flash that
// gets this reply is finished on the first read after the confirmation.
const char* const flashDone = "\r\nWriting... OK. Please reboot\r\n# ";

// The commands expected before every upload: read the version, start DHCP, query the address, then
// start the RAM disk and the FTP service. V3 kernel updates type this block a second time once the
// gateway has rebooted.
const Strings prepare{"kversion",
                      "dhcpcd eth0 &",
                      "ifconfig eth0",
                      "downramdisk",
                      "mount -t ramfs none /ramdisk -o maxsize=4600 &",
                      "inetd &"};

// Concatenates the pieces in the order given, so expected command and FTP call lists can be built
// from reusable blocks.
Strings join(std::initializer_list<Strings> parts) {
    Strings all;
    for (const Strings& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The five FakeUploader calls expected for one upload, using the default port and the root user.
// The delete is the cleanup after the write, so cases whose write never completes expect no
// delete.
Strings ftpSession(const std::string& remote) {
    return {"connect 10.0.0.5:21 root", "binary", "upload " + remote, "delete " + remote, "close"};
}

// Compared exactly against log.messages whenever the gateway goes silent during a flash or an
// extraction.
const std::string unresponsive = "Reboot Gatway: The gateway is unresponsive. We are unsure if "
                                 "the update worked. Power cycle the gateway and try again";

// A gateway at a root prompt whose kernel reports `kernel`; `confirm` is what the flash
// tools print once "y" is typed.
void scriptGateway(test::ScriptedXVR& console, const std::string& kernel,
                   std::vector<Output> confirm = {text(flashDone)}) {
    // Each on() queues a reply for a typed command. Replies queued earlier for the same command
    // are used first, which lets a test put its own answer ahead of this script.
    console.on("kversion", {text("\r\nLinux version " + kernel + "\r\n# ")});
    console.on("fsversion", {text("\r\nroot 1.2.0\r\n# ")});
    console.on("cat /etc/version", {text("user 5.1\r\n# ")});
    console.on("dhcpcd eth0 &", {text("\r\n# ")});
    console.on("ifconfig eth0", {text(ifconfigAnswer("10.0.0.5"))});
    // The trailing * lets one reply serve whatever image path is typed after the tool name.
    console.on("upkernel *", {text("\r\nWrite flash? (y/n) ")});
    console.on("bf *", {text("\r\nWrite flash? (y/n) ")});
    // FlashCompletionWaits swaps in slow, failing and silent answers here to exercise the
    // completion wait.
    console.on("y", std::move(confirm));
    console.on("cd /", {text("# ")});
    // The prompt arrives only after a delay on the fake clock, in the same units as commandTimes.
    // The pattern keeps the two spaces that the typed tar command has.
    console.on("tar -xf  *", {later(30000, "# ")});
}

// Builds the gateway address that tests pass straight to flashImage and extractImage, which run
// without a DHCP step.
Ipv4Address dotted(const std::string& text) {
    Ipv4Address parsed;
    parsed.fromString(text);
    return parsed;
}

// A single UpdateSequences over a scripted console, a recording log, map settings and a fake
// uploader. The same FakeTime is passed twice, so pauses and reads advance one clock.
class SequenceTest : public ::testing::Test {
protected:
    // A console, log and uploader of its own for one case of a table.
    struct Rig {
        // Members are initialised in declaration order: time must come before console, which is
        // built on it, and sequences must come last, since it takes the others.
        test::FakeTime time;
        test::ScriptedXVR console{time};
        test::RecordingLog log;
        test::FakeUploader ftp;
        UpdateSequences sequences;
        // settings and wall are held by the rig's sequences, so the caller must keep both alive
        // for the rig's lifetime.
        Rig(const SettingsReader& settings, const Clock& wall)
            : sequences(console, log, settings, ftp, time, time, wall) {}
    };

    TempDir dir;
    test::FakeTime time;
    test::ScriptedXVR xvr{time};
    test::RecordingLog log;
    test::MapSettings settings;
    test::FakeUploader ftp;
    FixedClock wall{marchAfternoon, 60};
    // update is constructed before SetUp fills in the settings. The tests therefore rely on paths
    // and the port being read from settings when an action runs.
    UpdateSequences update{xvr, log, settings, ftp, time, time, wall};
    // The same address that ifconfigAnswer reports, so direct flash and extract calls meet the
    // host the FTP fake expects.
    const Ipv4Address gateway = dotted("10.0.0.5");

    // Each image gets distinct contents, so an upload can be matched to its file by content, for
    // example "kernel two" for the V2 kernel.
    void SetUp() override {
        settings.strings[setting::UPDATE_SERIAL_PORT_DEVICE] = "/dev/ttyS0";
        settings.strings[setting::KERNEL2_PATH] = dir.write("k2.bin", "kernel two");
        settings.strings[setting::USER2_PATH] = dir.write("u2.img", "user two");
        settings.strings[setting::KERNEL3_PATH] = dir.write("k3.bin", "kernel three");
        settings.strings[setting::ROOT3_PATH] = dir.write("root3.dsk", "root three");
        settings.strings[setting::USER3_PATH] = dir.write("u3.tar", "user three");
    }

    // What `console` saw after the last time `command` was typed.
    static Strings journalAfterIn(const test::ScriptedXVR& console, const std::string& command) {
        // Searches from the back for the "> command" entry. at.base() points one past it in
        // forward order, so the slice starts just after the command. Example: journal {"> a",
        // "read 4095", "> b"} with command a gives {"read 4095", "> b"}. A command that was never
        // typed also gives an empty result.
        auto at = std::find(console.journal.rbegin(), console.journal.rend(), "> " + command);
        return at == console.journal.rend() ? Strings{} : Strings(at.base(), console.journal.end());
    }
    Strings journalAfter(const std::string& command) const { return journalAfterIn(xvr, command); }

    std::int64_t between(const std::string& first, const std::string& second) const {
        auto a = std::find(xvr.commands.begin(), xvr.commands.end(), first);
        auto b = std::find(xvr.commands.begin(), xvr.commands.end(), second);
        if (a == xvr.commands.end() || b == xvr.commands.end()) return -1;
        return xvr.commandTimes[static_cast<std::size_t>(b - xvr.commands.begin())] -
               xvr.commandTimes[static_cast<std::size_t>(a - xvr.commands.begin())];
    }
};

// Each row runs one action on a gateway of one kernel generation and checks the exact commands,
// the FTP calls and the tail of the log.
TEST_F(SequenceTest, ActionsSendTheirCommandsInOrder) {
    struct Case {
        const char* name;
        const char* kernel;
        UpdateAction action;
        bool ranThrough;
        Strings commands;
        Strings ftpCalls;
        std::string logEnd;
        // Answer to fsversion. Its major number picks the clock command: a 3.x root gives "hwclock
        // -w", a 1.x root gives "hwclock --systohc".
        const char* root = "3.0.2";
    };
    // The V2 user image is written with bf and confirmed. The V3 user image is an archive unpacked
    // at / with tar. Both expect the clock to be set before the write.
    const Strings v2User{stamp, "hwclock --systohc", "bf /ramdisk/u2.img", "y", "/bin/reboot"};
    const Strings v3User{stamp, "hwclock -w", "cd /", "tar -xf  /ramdisk/u3.tar", "/bin/reboot"};
    const std::string rebootNote = "Update complete. Attempting to reboot device.\n"
                                   "If device does not reboot please power cycle it.\n";
    const std::string kernelDone = "Update complete. Device will reboot...\n";
    // The V3 kernel row types prepare twice and ends with stdef instead of a reboot. The V2 all
    // row reboots after the kernel and then prepares again for the user image.
    const Case cases[] = {
        {"V2 kernel", "2.6.21", UpdateAction::UpdateKernel, true,
         join({prepare, {"upkernel /ramdisk/k2.bin", "y", "/bin/reboot"}}),
         ftpSession("/ramdisk/k2.bin"), kernelDone},
        {"V3 kernel and root", "3.4.0", UpdateAction::UpdateKernel, true,
         join({prepare,
               {"upkernel /ramdisk/k3.bin", "y"},
               prepare,
               {"upkernel /ramdisk/root3.dsk", "y", "stdef"}}),
         join({ftpSession("/ramdisk/k3.bin"), ftpSession("/ramdisk/root3.dsk")}), kernelDone},
        {"V2 user", "2.4.31", UpdateAction::UpdateUser, true, join({prepare, v2User}),
         ftpSession("/ramdisk/u2.img"), rebootNote},
        {"V3 user", "3.4.0", UpdateAction::UpdateUser, true, join({prepare, v3User}),
         ftpSession("/ramdisk/u3.tar"), rebootNote},
        {"V2 all", "2.6.21", UpdateAction::UpdateAll, true,
         join({prepare, {"upkernel /ramdisk/k2.bin", "y", "/bin/reboot"}, prepare, v2User}),
         join({ftpSession("/ramdisk/k2.bin"), ftpSession("/ramdisk/u2.img")}), rebootNote},
        // Refused as soon as the version is known, before DHCP or the RAM disk.
        {"kernel 4, kernel update",
         "4.1.7",
         UpdateAction::UpdateKernel,
         false,
         {"kversion"},
         {},
         "    Unexpected kernel version: 4.1.7\n"
         "Update Kernel stopped: step \"Read the kernel version\" failed.\n"},
        {"kernel 4, user update",
         "4.1.7",
         UpdateAction::UpdateUser,
         false,
         {"kversion"},
         {},
         "    Unexpected kernel version: 4.1.7\n"
         "Update User stopped: step \"Read the kernel version\" failed.\n"},
        {"V3 check status",
         "3.4.0",
         UpdateAction::CheckStatus,
         true,
         {"kversion", "fsversion", "cat /etc/version", stamp, "hwclock -w"},
         {},
         "    Setting time to hardware clock\n"},
        // The root version is read into the same numbers, so its major picks the clock command.
        {"V3 check status, root 1.x",
         "3.4.0",
         UpdateAction::CheckStatus,
         true,
         {"kversion", "fsversion", "cat /etc/version", stamp, "hwclock --systohc"},
         {},
         "    Setting time to hardware clock\n",
         "1.2.0"},
        {"V2 check status",
         "2.6.21",
         UpdateAction::CheckStatus,
         true,
         {"kversion", "cat /etc/version", stamp, "hwclock --systohc"},
         {},
         "    Setting time to hardware clock\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(settings, wall);
        // Queued before scriptGateway adds its own fsversion reply, so this row's root version is
        // the one that gets read.
        rig.console.on("fsversion", {text("\r\nroot " + std::string(c.root) + "\r\n# ")});
        scriptGateway(rig.console, c.kernel);

        // runAction reports only whether the action ran through. The refused kernel 4 rows expect
        // false.
        EXPECT_EQ(rig.sequences.runAction(c.action), c.ranThrough);
        EXPECT_EQ(rig.console.commands, c.commands);
        EXPECT_EQ(rig.ftp.calls, c.ftpCalls);
        EXPECT_EQ(rig.console.typingFaults, 0);
        // The port is opened and closed exactly once, even when the action is refused right after
        // the version is read.
        EXPECT_EQ(rig.console.opens, 1);
        EXPECT_EQ(rig.console.closes, 1);
        EXPECT_EQ(rig.console.portName(), "/dev/ttyS0");
        EXPECT_EQ(rig.console.baudRate(), BaudRate::Baud19200);
        // Guards the substr below: if the log were shorter than the expected tail, the start
        // position would be past the end and substr would throw.
        ASSERT_GE(rig.log.text.size(), c.logEnd.size());
        EXPECT_EQ(rig.log.text.substr(rig.log.text.size() - c.logEnd.size()), c.logEnd);
        // Even a refusal must produce no message box; refusals go only to the log text.
        EXPECT_TRUE(rig.log.messages.empty());
    }
}

TEST_F(SequenceTest, KernelUpdateLogsEveryStepAndShowsProgressAtOnce) {
    scriptGateway(xvr, "2.6.21");
    ASSERT_TRUE(update.updateKernel());
    EXPECT_EQ(log.text, "Checking Kernel Version:\n"
                        "    Kernel Version is: 2.6.21\n"
                        "Setting Network to DHCP:\n"
                        "    IPAddress is: 10.0.0.5\n"
                        "Updating kernel partition...\n"
                        "    File copied\n"
                        "    Writing flash image. Please wait.\n"
                        "    Flash write complete. Cleaning up files.\n"
                        "Update complete. Device will reboot...\n");
    // The last line is not in this list; only these progress lines are checked with shownAtOnce.
    for (const char* line : {"Checking Kernel Version:\n", "    IPAddress is: 10.0.0.5\n",
                             "Updating kernel partition...\n", "    File copied\n",
                             "    Writing flash image. Please wait.\n",
                             "    Flash write complete. Cleaning up files.\n"})
        EXPECT_TRUE(log.shownAtOnce(line)) << line;
    EXPECT_TRUE((log.infos ==
                 Strings{"Updating kernel (" + settings.strings[setting::KERNEL2_PATH] + ")"}));
    EXPECT_EQ(ftp.uploads["/ramdisk/k2.bin"], "kernel two");
    // The fixture sets no password, so the single password given to the uploader is the built-in
    // default.
    EXPECT_TRUE((ftp.passwords == Strings{"vemk"}));
}

TEST_F(SequenceTest, V3UpdatesWaitForTheNewKernelBeforeTheRootImage) {
    scriptGateway(xvr, "3.4.0");
    ASSERT_TRUE(update.updateKernel());
    const std::string k3 = settings.strings[setting::KERNEL3_PATH];
    const std::string root3 = settings.strings[setting::ROOT3_PATH];
    EXPECT_TRUE((log.infos ==
                 Strings{"Updating kernel (" + k3 + ")", "Updating root image (" + root3 + ")"}));
    EXPECT_TRUE(log.shownAtOnce("    Waiting for gateway to boot...\n"));
    // find returns npos when a line is missing. That would pass this check only if the root line
    // were also missing, and the infos check above already requires the root image update.
    EXPECT_LT(log.text.find("    Waiting for gateway to boot...\n"),
              log.text.find("Updating root partition...\n"));
    EXPECT_EQ(ftp.uploads["/ramdisk/root3.dsk"], "root three");
}

TEST_F(SequenceTest, ImagesAreCheckedBeforeTheGatewayIsChanged) {
    struct Case {
        const char* name;
        UpdateAction action;
        const char* kernel;
        // Empty values are kept as empty, so "" stands for an image setting that was cleared.
        std::map<std::string, std::string> paths; ///< settings changed from the fixture's
        Strings commands;
        Strings problems;
        std::string stopped;
        std::string where; ///< of the message box: "" or " on this V2 gateway"
    };
    // A path inside the temp dir that is never written, so opening it fails.
    const std::string gone = dir.path("gone.bin");
    // The file exists and opens; only the space in its name makes it unusable on the gateway
    // console.
    const std::string spaced = dir.write("user two.img", "user two");
    const std::string stopped = " stopped: step \"Check the image files\" failed.\n";
    // When neither generation has its images, the action is refused before even the version is
    // read. When the other generation is ready, the version has to be read to learn which set
    // applies.
    const Case cases[] = {
        {"no generation has its images: nothing is typed",
         UpdateAction::UpdateKernel,
         "2.6.21",
         {{setting::KERNEL2_PATH, gone}, {setting::KERNEL3_PATH, ""}},
         {},
         {"V2 kernel image: Could not open file " + gone, "V3 kernel image: no file is set"},
         "Update Kernel",
         ""},
        {"the other generation is ready: only the version is read",
         UpdateAction::UpdateKernel,
         "2.6.21",
         {{setting::KERNEL2_PATH, gone}},
         {"kversion"},
         {"V2 kernel image: Could not open file " + gone},
         "Update Kernel",
         " on this V2 gateway"},
        {"a directory is no image",
         UpdateAction::UpdateUser,
         "3.4.0",
         {{setting::USER3_PATH, dir.path()}},
         {"kversion"},
         {"V3 user image: Could not open file " + dir.path()},
         "Update User",
         " on this V3 gateway"},
        {"Update All needs the user image before the kernel is written",
         UpdateAction::UpdateAll,
         "2.6.21",
         {{setting::USER2_PATH, spaced}},
         {"kversion"},
         {"V2 user image: Unsafe file name for the gateway console: user two.img"},
         "Update All",
         " on this V2 gateway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so one row's changed paths do not leak into the next row.
        test::MapSettings caseSettings = settings;
        for (const auto& [key, value] : c.paths)
            caseSettings.strings[key] = value;
        Rig rig(caseSettings, wall);
        scriptGateway(rig.console, c.kernel);

        EXPECT_EQ(rig.sequences.run(c.action), UpdateOutcome::Failed);
        EXPECT_EQ(rig.console.commands, c.commands);
        EXPECT_TRUE(rig.ftp.calls.empty());
        std::string lines;
        for (const std::string& problem : c.problems)
            lines += "    " + problem + "\n";
        ASSERT_GE(rig.log.text.size(), lines.size());
        // The tail is the problem lines, then the action name, then the stopped text. Example: "
        // V2 kernel image: Could not open file …/gone.bin\nUpdate Kernel stopped: step \"Check the
        // image files\" failed.\n".
        EXPECT_EQ(rig.log.text.substr(rig.log.text.size() - lines.size() - c.stopped.size() -
                                      stopped.size()),
                  lines + c.stopped + stopped);
        std::string listed;
        for (const std::string& problem : c.problems)
            listed += problem + "\n";
        // The message box lists the problems without the indent. The generation appears only once
        // the version has been read, as in "Update Kernel on this V2 gateway".
        EXPECT_TRUE(
            (rig.log.messages ==
             Strings{"Error: The image files for " + c.stopped + c.where + " are not ready:\n\n" +
                     listed + "\nSet them in the System Update settings and try again."}));
        // The port was opened before the check, so it is closed once even when nothing is typed.
        EXPECT_EQ(rig.console.closes, 1);
    }
}

TEST_F(SequenceTest, AFailedStepStopsTheActionAndNamesIt) {
    struct Case {
        const char* name;
        UpdateAction action;
        std::function<void(test::ScriptedXVR&)> fault;
        bool ftpRefuses;
        std::string lastLines;
    };
    // Every attempt of a step gets the faulty answer; the gateway's script follows it.
    const auto always = [](const std::string& command, std::vector<Output> reply) {
        return [command, reply](test::ScriptedXVR& console) {
            for (int attempt = 0; attempt < 3; ++attempt)
                console.on(command, reply);
        };
    };
    const Case cases[] = {
        {"Check Status without a kernel version sets no clock", UpdateAction::CheckStatus,
         always("kversion", {text("\r\n# ")}), false,
         "    Error retrieving kernel version. Please try again\n"
         "Check Status stopped: step \"Read the kernel version\" failed.\n"},
        {"Check Status without a user version sets no clock", UpdateAction::CheckStatus,
         always("cat /etc/version", {}), false,
         "    Error retrieving user version. Please try again\n"
         "Check Status stopped: step \"Read the user version\" failed.\n"},
        {"Update User without an address", UpdateAction::UpdateUser,
         always("ifconfig eth0", {text("eth0\r\n# ")}), false,
         "    Failed to get an IP Address. Please try again\n"
         "Update User stopped: step \"Get an address by DHCP\" failed.\n"},
        {"Update All whose kernel upload is refused", UpdateAction::UpdateAll,
         [](test::ScriptedXVR&) {}, true,
         "Error: Could not establish FTP connection to host at 10.0.0.5\n"
         "Update All stopped: step \"Write the kernel image\" failed.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(settings, wall);
        // Only the FTP row refuses the connection; the other rows fail on the console instead.
        rig.ftp.connectWorks = !c.ftpRefuses;
        c.fault(rig.console);
        scriptGateway(rig.console, "3.4.0");

        EXPECT_EQ(rig.sequences.run(c.action), UpdateOutcome::Failed);
        ASSERT_GE(rig.log.text.size(), c.lastLines.size());
        EXPECT_EQ(rig.log.text.substr(rig.log.text.size() - c.lastLines.size()), c.lastLines);
        // rfind(prefix, 0) == 0 is a starts-with test. A failed action must never set the clock or
        // reboot.
        for (const std::string& typed : rig.console.commands) {
            EXPECT_NE(typed.rfind("date", 0), 0u) << "no clock from a failed action";
            EXPECT_NE(typed.rfind("hwclock", 0), 0u);
            EXPECT_NE(typed, "/bin/reboot");
        }
        EXPECT_EQ(rig.console.closes, 1);
    }
}

TEST_F(SequenceTest, ProgressFollowsThePlanOnceTheGenerationIsKnown) {
    struct Case {
        const char* kernel;
        UpdateAction action;
        Strings steps;
    };
    // Until the version is known, the plan counts the longest route: 11 steps for a kernel update,
    // 4 for Check Status. Once V2 is seen, the current step is announced again under the shorter
    // total, so "2/11 Read the kernel version" is followed by "2/6". V3 keeps 11.
    const Case cases[] = {
        {"2.6.21",
         UpdateAction::UpdateKernel,
         {"1/11 Check the image files", "2/11 Read the kernel version",
          "2/6 Read the kernel version", "3/6 Get an address by DHCP",
          "4/6 Start the RAM disk and FTP service", "5/6 Write the kernel image",
          "6/6 Restart the gateway"}},
        {"3.4.0",
         UpdateAction::UpdateKernel,
         {"1/11 Check the image files", "2/11 Read the kernel version",
          "3/11 Get an address by DHCP", "4/11 Start the RAM disk and FTP service",
          "5/11 Write the kernel image", "6/11 Wait for the gateway to boot",
          "7/11 Read the kernel version", "8/11 Get an address by DHCP",
          "9/11 Start the RAM disk and FTP service", "10/11 Write the root image",
          "11/11 Restart the gateway"}},
        {"2.6.21",
         UpdateAction::CheckStatus,
         {"1/4 Read the kernel version", "1/3 Read the kernel version", "2/3 Read the user version",
          "3/3 Set the date and clock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(UpdatePlan::actionName(c.action)) + " " + c.kernel);
        test::FakeTime caseTime;
        test::ScriptedXVR console{caseTime};
        // Records each announced step, so the exact "n/total name" sequence can be compared.
        test::ProgressLog caseLog;
        test::FakeUploader caseFtp;
        scriptGateway(console, c.kernel);
        UpdateSequences sequences(console, caseLog, settings, caseFtp, caseTime, caseTime, wall);
        // The log text is printed on failure to show where the run stopped.
        EXPECT_TRUE(sequences.runAction(c.action)) << caseLog.text;
        EXPECT_EQ(caseLog.steps, c.steps);
    }
}

TEST_F(SequenceTest, CancelStopsAtTheNextSafePoint) {
    using Stop = SequenceControl::Stop;
    struct Case {
        const char* name;
        const char* kernel;
        UpdateAction action;
        // An empty trigger means Cancel comes from the uploader mid-upload instead of from the
        // console.
        std::string trigger; ///< the command after which Cancel is pressed
        bool duringUpload;
        // AfterWrite is expected when Cancel arrives during the flash or tar command. The write is
        // left to finish and only the reboot is skipped, as the "cancelled before step" lines
        // show.
        Stop told;
        Strings commandsEnd;
        Strings ftpCalls;
        std::string lastLine;
    };
    // The step numbers follow the plan totals: Check Status is cancelled as step 1 of 4 because
    // its generation is not yet known, and the V3 user update reboots as step 7 of 7.
    const Case cases[] = {
        {"during the DHCP pause: nothing more is typed",
         "2.6.21",
         UpdateAction::UpdateKernel,
         "dhcpcd eth0 &",
         false,
         Stop::AtNextSafePoint,
         {"kversion", "dhcpcd eth0 &"},
         {},
         "Update Kernel cancelled during step 3 of 6 (Get an address by DHCP).\n"},
        {"while the version is read",
         "3.4.0",
         UpdateAction::CheckStatus,
         "kversion",
         false,
         Stop::AtNextSafePoint,
         {"kversion"},
         {},
         "Check Status cancelled during step 1 of 4 (Read the kernel version).\n"},
        {"while the services start: no upload begins",
         "2.6.21",
         UpdateAction::UpdateKernel,
         "inetd &",
         false,
         Stop::AtNextSafePoint,
         {"inetd &"},
         {},
         "Update Kernel cancelled during step 4 of 6 (Start the RAM disk and FTP service).\n"},
        {"during the upload: the copy is removed, nothing is flashed",
         "2.6.21",
         UpdateAction::UpdateKernel,
         "",
         true,
         Stop::AtNextSafePoint,
         {"inetd &"},
         {"connect 10.0.0.5:21 root", "binary", "upload /ramdisk/k2.bin", "delete /ramdisk/k2.bin",
          "close"},
         "Update Kernel cancelled during step 5 of 6 (Write the kernel image).\n"},
        {"during the flash: it completes, then no reboot",
         "2.6.21",
         UpdateAction::UpdateKernel,
         "upkernel /ramdisk/k2.bin",
         false,
         Stop::AfterWrite,
         {"upkernel /ramdisk/k2.bin", "y"},
         ftpSession("/ramdisk/k2.bin"),
         "Update Kernel cancelled before step 6 of 6 (Restart the gateway).\n"},
        {"during the unpacking: it completes, then no reboot",
         "3.4.0",
         UpdateAction::UpdateUser,
         "tar -xf  /ramdisk/u3.tar",
         false,
         Stop::AfterWrite,
         {"cd /", "tar -xf  /ramdisk/u3.tar"},
         ftpSession("/ramdisk/u3.tar"),
         "Update User cancelled before step 7 of 7 (Restart the gateway).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceControl control;
        test::FakeTime caseTime;
        // StoppingXVR and StoppingUploader share control, so either one can request the stop that
        // UpdateSequences then sees through setControl.
        test::StoppingXVR console{caseTime, control};
        test::RecordingLog caseLog;
        test::StoppingUploader caseFtp{control};
        console.trigger = c.trigger;
        caseFtp.stopDuringUpload = c.duringUpload;
        scriptGateway(console, c.kernel);
        UpdateSequences sequences(console, caseLog, settings, caseFtp, caseTime, caseTime, wall);
        sequences.setControl(&control);

        EXPECT_EQ(sequences.run(c.action), UpdateOutcome::Cancelled);
        ASSERT_GE(console.commands.size(), c.commandsEnd.size());
        // Only the last commands are compared; the cast gives the iterator offset a signed type.
        EXPECT_EQ(Strings(console.commands.end() - static_cast<long>(c.commandsEnd.size()),
                          console.commands.end()),
                  c.commandsEnd);
        EXPECT_EQ(caseFtp.calls, c.ftpCalls);
        if (!c.trigger.empty()) {
            EXPECT_TRUE((console.whenAsked == std::vector<Stop>{c.told}));
            if (c.told == Stop::AtNextSafePoint) {
                // After an immediate stop, the journal must hold nothing after the trigger
                // command: no read, no typing and no pause.
                EXPECT_TRUE(journalAfterIn(console, c.trigger).empty())
                    << "nothing is read, typed or paused once cancelled";
            }
        }
        ASSERT_GE(caseLog.text.size(), c.lastLine.size());
        EXPECT_EQ(caseLog.text.substr(caseLog.text.size() - c.lastLine.size()), c.lastLine);
        // A step cut short by Cancel must not produce the retry advice that a failed step logs.
        EXPECT_FALSE(caseLog.has("Please try again")) << "a cut-short step is no failure";
        EXPECT_TRUE(caseLog.messages.empty());
        EXPECT_EQ(console.closes, 1);
    }
}

TEST_F(SequenceTest, PortThatDoesNotOpenShowsTheErrorAndSendsNothing) {
    struct Case {
        const char* setting;
        const char* shown;
    };
    // A null setting means the key is absent, while "" is an empty value. Both must be shown as
    // "No Port Set".
    for (const Case& c : {Case{nullptr, "No Port Set"}, Case{"", "No Port Set"},
                          Case{"/dev/ttyUSB7", "/dev/ttyUSB7"}}) {
        SCOPED_TRACE(c.shown);
        // log is the fixture's, shared by every iteration, so its messages are cleared before each
        // one.
        log.messages.clear();
        settings.strings.erase(setting::UPDATE_SERIAL_PORT_DEVICE);
        if (c.setting) settings.strings[setting::UPDATE_SERIAL_PORT_DEVICE] = c.setting;
        xvr.openResult = false;
        EXPECT_FALSE(update.runAction(UpdateAction::CheckStatus));
        EXPECT_TRUE((log.messages ==
                     Strings{"Error: Failed to open serial port \"" + std::string(c.shown) +
                             "\". Make sure the hardware exists and is not in use by another "
                             "application."}));
        // The port never opened, so nothing is written and no close is owed.
        EXPECT_TRUE(xvr.written.empty());
        EXPECT_EQ(xvr.closes, 0);
    }
}

TEST_F(SequenceTest, FlashCompletesOnTheFirstReadAfterTheConfirmation) {
    scriptGateway(xvr, "2.6.21");
    // A name made of letters, digits, '-', '+', '_' and '.' is accepted as safe for the console.
    const std::string image = dir.write("kernel-2.6.21+gw_1.bin", "image bytes");
    ASSERT_TRUE(update.flashImage("upkernel", image, gateway));
    EXPECT_TRUE((xvr.commands == Strings{"upkernel /ramdisk/kernel-2.6.21+gw_1.bin", "y"}));
    // Exactly one read follows "y", so the completion text in flashDone ends the wait without a
    // responsiveness probe.
    EXPECT_TRUE((journalAfter("upkernel /ramdisk/kernel-2.6.21+gw_1.bin") ==
                 Strings{"read 4095", "read 4095", "> y", "read 4095"}));
    EXPECT_TRUE((ftp.calls == ftpSession("/ramdisk/kernel-2.6.21+gw_1.bin")));
    // A direct flashImage call logs no "Updating ..." info, and with no probe it logs no waiting
    // info either.
    EXPECT_TRUE(log.infos.empty());
}

TEST_F(SequenceTest, FlashCompletionWaits) {
    struct Case {
        const char* name;
        std::vector<Output> confirm;
        std::vector<Output> probe;
        bool completed;
        int probes;
    };
    // A failing read ends the wait as a success with no probe. A slow answer triggers one "ls"
    // probe whose listing keeps the wait going. With no reply to "y", the completion text can
    // arrive in the probe's own answer. Silence after the probe fails the flash.
    const Case cases[] = {
        {"a failing read counts as completion", {readFails()}, {}, true, 0},
        {"slow flash on a live gateway",
         {later(150000, "OK. Please reboot\r\n# ")},
         {text("bin  etc  ramdisk\r\n# ")},
         true,
         1},
        {"completion inside the probe's answer", {}, {text("OK. Please reboot\r\n# ")}, true, 1},
        {"gateway stops answering", {goesSilent()}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(settings, wall);
        scriptGateway(rig.console, "2.6.21", c.confirm);
        // The probe's answer; an empty list gives no reply at all.
        rig.console.on("ls", c.probe);

        EXPECT_EQ(rig.sequences.flashImage("bf", settings.strings[setting::USER2_PATH], gateway),
                  c.completed);
        const auto probes =
            std::count(rig.console.commands.begin(), rig.console.commands.end(), "ls");
        EXPECT_EQ(probes, c.probes);
        // One info line is expected per probe sent.
        EXPECT_EQ(rig.log.infos, Strings(static_cast<std::size_t>(c.probes),
                                         "Waiting too long. Checking if gateway is responsive"));
        if (c.probes > 0) {
            // The limit is checked between reads of up to 41 s on a silent line.
            const auto y = std::find(rig.console.commands.begin(), rig.console.commands.end(), "y");
            const auto ls =
                std::find(rig.console.commands.begin(), rig.console.commands.end(), "ls");
            const std::int64_t waited =
                rig.console
                    .commandTimes[static_cast<std::size_t>(ls - rig.console.commands.begin())] -
                rig.console
                    .commandTimes[static_cast<std::size_t>(y - rig.console.commands.begin())];
            EXPECT_GT(waited, 120000);
            EXPECT_LT(waited, 165000);
        }
        // The remote copy is deleted only after a completed write. Close is still sent in every
        // case.
        const bool deleted =
            std::count(rig.ftp.calls.begin(), rig.ftp.calls.end(), "delete /ramdisk/u2.img") == 1;
        EXPECT_EQ(deleted, c.completed);
        EXPECT_EQ(rig.ftp.calls.back(), "close");
        if (c.completed) {
            EXPECT_TRUE(rig.log.shownAtOnce("    Flash write complete. Cleaning up files.\n"));
            EXPECT_TRUE(rig.log.messages.empty());
        } else {
            EXPECT_FALSE(rig.log.has("Flash write complete"));
            EXPECT_TRUE((rig.log.messages == Strings{unresponsive}));
        }
    }
}

TEST_F(SequenceTest, ExtractUnpacksAtTheRootAndWaitsForThePrompt) {
    scriptGateway(xvr, "3.4.0");
    const std::string archive = settings.strings[setting::USER3_PATH];
    ASSERT_TRUE(update.extractImage(archive, gateway));
    EXPECT_TRUE((xvr.commands == Strings{"cd /", "tar -xf  /ramdisk/u3.tar"}));
    // The echo of the command and its line end are read away before the wait.
    const Strings after = journalAfter("tar -xf  /ramdisk/u3.tar");
    ASSERT_FALSE(after.empty());
    // The typed command is 24 characters ("tar -xf  " plus "/ramdisk/u3.tar"), and with CR LF that
    // makes the 26 bytes read.
    EXPECT_EQ(after.front(), "read 26");
    EXPECT_TRUE(log.shownAtOnce("    Decompressing directory structure. Please wait.\n"));
    EXPECT_TRUE(log.shownAtOnce("    Directory update complete. Cleaning up files.\n"));
    EXPECT_TRUE((ftp.calls == ftpSession("/ramdisk/u3.tar")));
}

TEST_F(SequenceTest, ExtractOnAGatewayThatStopsAnswering) {
    // The gateway goes silent right at "cd /", so the unpacking never starts.
    xvr.on("cd /", {goesSilent()});
    ASSERT_FALSE(update.extractImage(settings.strings[setting::USER3_PATH], gateway));
    EXPECT_TRUE((log.messages == Strings{unresponsive}));
    // Without completion, the uploaded archive is not deleted.
    EXPECT_EQ(std::count(ftp.calls.begin(), ftp.calls.end(), "delete /ramdisk/u3.tar"), 0);
}

TEST_F(SequenceTest, UploadsThatAreRefused) {
    struct Case {
        const char* name;
        std::string path;
        std::string logLine;
        Strings ftpCalls;
        bool connects = true;
        bool binary = true;
        bool uploads = true;
    };
    const std::string image = dir.write("k.bin", "kernel");
    const std::string copyFailed =
        "Error: Could not copy file to /ramdisk/k.bin on host at 10.0.0.5\n";
    // Unreadable paths fail before any FTP call. A refused login stops after the connect call,
    // with no close. A refused binary mode or a cut-short upload still deletes the remote copy and
    // closes.
    std::vector<Case> cases = {
        {"missing file",
         dir.path("none.bin"),
         "Could not open file " + dir.path("none.bin") + "\n",
         {}},
        {"directory", dir.path(), "Could not open file " + dir.path() + "\n", {}},
        {"empty setting", "", "Could not open file \n", {}},
        {"no FTP login",
         image,
         "Error: Could not establish FTP connection to host at 10.0.0.5\n",
         {"connect 10.0.0.5:21 root"},
         false},
        {"no binary mode",
         image,
         copyFailed,
         {"connect 10.0.0.5:21 root", "binary", "delete /ramdisk/k.bin", "close"},
         true,
         false},
        {"upload cut short",
         image,
         copyFailed,
         {"connect 10.0.0.5:21 root", "binary", "upload /ramdisk/k.bin", "delete /ramdisk/k.bin",
          "close"},
         true,
         true,
         false},
    };
    std::vector<const char*> unsafe{"my kernel.bin", "k;reboot.bin", "k$(id).bin", "k`id`.bin"};
#ifndef _WIN32
    // Windows cannot name a file so: "|" and CR are refused, a backslash parts folders, and
    // its narrow file functions turn UTF-8 into other bytes.
    unsafe.insert(unsafe.end(), {"k|sh.bin", "k\\x.bin", "k\xC3\xA9.bin", "k\r.bin"});
#endif
    // Each name is written to disk, so the file opens and only the name itself makes it fail.
    for (const char* name : unsafe) {
        cases.push_back(
            {name,
             dir.write(name, "kernel"),
             "    Unsafe file name for the gateway console: " + std::string(name) + "\n",
             {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(settings, wall);
        rig.ftp.connectWorks = c.connects;
        rig.ftp.binaryWorks = c.binary;
        rig.ftp.uploadWorks = c.uploads;
        scriptGateway(rig.console, "2.6.21");
        EXPECT_FALSE(rig.sequences.flashImage("upkernel", c.path, gateway));
        // Every refusal happens before the flash command, so the console receives nothing.
        EXPECT_TRUE(rig.console.commands.empty());
        EXPECT_EQ(rig.ftp.calls, c.ftpCalls);
        EXPECT_EQ(rig.log.text, c.logLine);
        EXPECT_TRUE(rig.log.shownAtOnce(c.logLine));
    }
}

TEST_F(SequenceTest, FtpPasswordAndPortComeFromTheSettingsAndThePasswordIsNeverShown) {
    const std::string password = "s3cret-Pw";
    settings.strings[setting::UPDATE_FTP_PASSWORD] = password;
    settings.numbers[setting::UPDATE_FTP_PORT] = 2121;
    scriptGateway(xvr, "3.4.0");
    TraceCapture traces;
    ASSERT_TRUE(update.runAction(UpdateAction::UpdateAll));
    // UpdateAll on V3 opens three FTP sessions (kernel, root, user), and each one gets the
    // password from settings.
    EXPECT_EQ(ftp.passwords, Strings(3, password));
    EXPECT_EQ(ftp.calls.front(), "connect 10.0.0.5:2121 root");
    // Collects every place text can leave the update: the log, the bytes written to the console
    // and the trace output.
    std::string everything = log.text + xvr.written + traces.out() + traces.err();
    for (const std::string& line : log.infos)
        everything += line;
    for (const std::string& message : log.messages)
        everything += message;
    EXPECT_EQ(everything.find("s3cret"), std::string::npos);
}

TEST_F(SequenceTest, FtpPortOutsideTheRangeFallsBackToTheStandardPort) {
    // Refusing the connection keeps each attempt to a single connect call, so only the port in
    // that call matters.
    ftp.connectWorks = false;
    // Zero, a negative value and one past 65535 must all fall back to port 21.
    for (long port : {0L, -5L, 65536L}) {
        SCOPED_TRACE(port);
        ftp.calls.clear();
        settings.numbers[setting::UPDATE_FTP_PORT] = port;
        update.flashImage("upkernel", settings.strings[setting::KERNEL2_PATH], gateway);
        ASSERT_FALSE(ftp.calls.empty());
        EXPECT_EQ(ftp.calls.front(), "connect 10.0.0.5:21 root");
    }
}

} // namespace
