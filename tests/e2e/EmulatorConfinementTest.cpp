// The emulator stays in its folders: links planted in its state folder, its console's root
// or its RAM disk never lead a write, a rename or a removal out of them, and its FTP
// service refuses SITE CHMOD. Each case leaves a file outside and checks it is untouched.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Emulator.h"
#include "support/FtpClient.h"
#include "support/PtyClient.h"
#include "support/RawGatewayClient.h"
#include "support/TempDir.h"
#include "support/UpdateFakes.h"

using namespace kelmot;
using namespace kelmot::e2e;
using kelmot::test::pyftpdlibInstalled;
namespace fs = std::filesystem;

namespace {

// The content written to every file planted outside, compared afterwards to prove it unchanged.
// The folder name is the first gateway's MAC with dashes for colons.
const std::string Victim = "written by its owner\n";
const std::string FirstGatewayFolder = "00-90-E8-00-00-01";

// symlink_status inspects the link itself rather than its target, and the error_code makes a
// missing path return false instead of throwing.
bool isLink(const std::string& path) {
    std::error_code ignored;
    return fs::is_symlink(fs::symlink_status(path, ignored));
}

// Waits (bounded) until the emulator's standard error holds `text`.
bool complained(Emulator& emulator, const std::string& text) {
    // Polls up to 100 times at 50 ms, about five seconds, since the complaint may reach stderr
    // after the reply.
    for (int i = 0; i < 100; ++i) {
        if (emulator.errors().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// One gateway whose state lives in the given temporary folder.
std::vector<std::string> stateArgs(const TempDir& state, const std::string& base) {
    return {"--gateways",    "1", "--base-address", base,        "--discovery-port", "0",
            "--config-port", "0", "--state",        state.path()};
}

// Adds the console with no delays and an FTP port read back later from the output.
std::vector<std::string> consoleArgs(const TempDir& state, const std::string& base) {
    std::vector<std::string> args = stateArgs(state, base);
    args.insert(args.end(), {"--console", "--console-delay-scale", "0", "--ftp-port", "0"});
    return args;
}

} // namespace

// A name in the gateway's folder is made a link to a file outside, then a firewall update is sent.
// The emulator must complain, keep answering, and leave both the victim and the link as they were.
TEST(EmulatorConfinement, AFileOfTheStatePlantedAsALinkIsRefusedAndWhatItNamesIsKept) {
    struct Case {
        std::string planted; ///< a name in the gateway's folder, made a link to the victim
        std::string base;
    };
    const Case cases[] = {
        {"firewall.cfg.new", "127.0.9.11"},
        {"firewall.cfg", "127.0.9.12"},
        {"eth0.cfg.new", "127.0.9.13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        TempDir state, outside;
        const std::string victim = outside.write("victim.txt", Victim);
        // The folder and link exist before the emulator starts, so they are in place from the
        // first write.
        fs::create_directory(state.path(FirstGatewayFolder));
        const std::string link = state.path(FirstGatewayFolder + "/" + c.planted);
        ASSERT_EQ(0, ::symlink(victim.c_str(), link.c_str()));

        Emulator emulator(stateArgs(state, c.base));
        ASSERT_TRUE(emulator.ok()) << emulator.errors();
        const Bound gateway = emulator.service("config");
        RawGatewayClient client(gateway.address, gateway.port);
        client.send(request(GwClass::FireWall, GwFunction::Update, 3, "firewall.cfg"),
                    "NAT_ENABLED: 1\n");
        const Reply reply = client.read();
        EXPECT_TRUE(reply.complete) << "the gateway goes on answering";

        EXPECT_TRUE(complained(emulator, c.planted + " is a symbolic link: refused"))
            << emulator.errors();
        EXPECT_EQ(Victim, TempDir::read(victim)) << "the file outside is untouched";
        EXPECT_TRUE(isLink(link)) << "the link is left for its owner to see";
        // Only the victim is outside, so nothing was created through the link either.
        EXPECT_EQ(1u, outside.fileCount());
    }
}

// If the gateway folder or console-root is itself a link, the emulator must refuse at start and
// exit with status 1.
TEST(EmulatorConfinement, AFolderPlantedAsALinkStopsTheStartAndStaysEmpty) {
    struct Case {
        std::string planted; ///< a folder under --state, made a link to an empty folder
        bool console;
    };
    const Case cases[] = {
        {FirstGatewayFolder, false},
        {"console-root", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planted);
        TempDir state, outside;
        ASSERT_EQ(0, ::symlink(outside.path().c_str(), state.path(c.planted).c_str()));
        // Run to completion with runToEnd rather than through Emulator, because the process is
        // expected to exit.
        std::vector<std::string> argv = {KELMOT_GWEMU_PATH};
        const auto args =
            c.console ? consoleArgs(state, "127.0.9.21") : stateArgs(state, "127.0.9.21");
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out, err;
        EXPECT_EQ(1, runToEnd(argv, out, err));
        EXPECT_NE(std::string::npos, err.find(c.planted + " is a symbolic link: refused")) << err;
        EXPECT_EQ(0u, outside.fileCount()) << "nothing was made through the link";
    }
}

TEST(EmulatorConfinement, MountEmptiesTheRamDiskWithoutFollowingALinkOutOfIt) {
    TempDir state, outside;
    outside.write("keep.txt", Victim);
    Emulator emulator(consoleArgs(state, "127.0.9.31"));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const std::string ramdisk = state.path("console-root/ramdisk");
    std::ofstream(ramdisk + "/root.dsk") << "image";
    fs::create_directory(ramdisk + "/sub");
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (ramdisk + "/linked").c_str()));
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (ramdisk + "/sub/deeper").c_str()));

    // The mount must empty the RAM disk. Its file, its sub-folder and both links go, but the links
    // are removed as names, leaving their targets intact.
    PtyClient console(emulator.console());
    console.type("mount");
    ASSERT_TRUE(console.waitFor("\r\n# ")) << console.text();
    EXPECT_TRUE(fs::is_empty(ramdisk)) << "the links went as names, with the rest";
    EXPECT_EQ(Victim, TempDir::read(outside.path("keep.txt")));

    // The RAM disk itself swapped for a link: refused, and reported.
    fs::remove(ramdisk);
    // The RAM disk itself is now a link outside. Each of the three commands must report the
    // refusal and leave keep.txt unchanged.
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), ramdisk.c_str()));
    for (const char* command : {"downramdisk", "mount", "/bin/reboot"}) {
        SCOPED_TRACE(command);
        console.clear();
        console.type(command);
        ASSERT_TRUE(console.waitFor("\r\n# ")) << console.text();
        EXPECT_TRUE(complained(emulator, "console-root/ramdisk is a symbolic link: refused"))
            << emulator.errors();
        EXPECT_EQ(Victim, TempDir::read(outside.path("keep.txt")));
    }
    console.clear();
    // A file outside must not be reachable by a console path through the linked RAM disk.
    console.type("upkernel /ramdisk/keep.txt");
    EXPECT_TRUE(console.waitFor("No such file or directory")) << console.text();
    console.clear();
    console.type("ls /ramdisk");
    ASSERT_TRUE(console.waitFor("\r\n# "));
    EXPECT_EQ(std::string::npos, console.text().find("keep.txt")) << console.text();
}

TEST(EmulatorConfinement, FtpRefusesSiteChmodAndAnUploadThroughALink) {
    // Skipped when pyftpdlib is missing. The FTP port is taken from the output line starting
    // "listening ftp ", after its last colon.
    if (!pyftpdlibInstalled())
        GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/deps installs it)";
    TempDir state, outside;
    const std::string victim = outside.write("victim.txt", Victim);
    Emulator emulator(consoleArgs(state, "127.0.9.41"));
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    const std::string root = state.path("console-root");
    ASSERT_EQ(0, ::symlink(victim.c_str(), (root + "/ramdisk/evil.bin").c_str()));
    PtyClient console(emulator.console());
    console.type("inetd &");
    std::string line;
    ASSERT_TRUE(emulator.output().waitForPrefix("listening ftp ", line)) << emulator.errors();
    const int port = std::stoi(line.substr(line.rfind(':') + 1));

    // The root's mode is recorded before and after, so a SITE CHMOD that replied with an error but
    // still acted would be caught.
    struct stat before {};
    ASSERT_EQ(0, ::stat(root.c_str(), &before));
    FtpClient ftp("127.0.9.41", port);
    ASSERT_TRUE(ftp.login("root", "vemk")) << ftp.lastReply();
    for (const char* command : {"SITE CHMOD 777 /", "SITE CHMOD 777 /ramdisk"}) {
        const int code = ftp.command(command);
        // Each SITE CHMOD must be refused with a 5xx reply.
        EXPECT_GE(code, 500) << command << ": " << ftp.lastReply();
        EXPECT_LT(code, 600) << command << ": " << ftp.lastReply();
    }
    struct stat after {};
    ASSERT_EQ(0, ::stat(root.c_str(), &after));
    EXPECT_EQ(before.st_mode, after.st_mode) << "the console's root keeps its mode";

    // An upload onto the planted link must fail, leaving both the victim and the link in place.
    EXPECT_FALSE(ftp.upload("/ramdisk/evil.bin", "overwritten")) << ftp.lastReply();
    EXPECT_EQ(Victim, TempDir::read(victim));
    EXPECT_TRUE(isLink(root + "/ramdisk/evil.bin"));
    // An ordinary upload beside it still works.
    EXPECT_TRUE(ftp.upload("/ramdisk/root.dsk", "image")) << ftp.lastReply();
    EXPECT_EQ("image", TempDir::read(root + "/ramdisk/root.dsk"));
}
