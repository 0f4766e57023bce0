// "inetd &" on the console starts a real FTP server for the gateway's RAM disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Emulator.h"
#include "support/FtpClient.h"
#include "support/PtyClient.h"
#include "support/TempDir.h"
#include "support/UpdateFakes.h"

using namespace kelmot::e2e;
using kelmot::test::pyftpdlibInstalled;

TEST(Ftp, InetdServesTheRamDiskUntilTheGatewayReboots) {
    if (!pyftpdlibInstalled())
        GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/deps installs it)";
    TempDir state;
    Emulator emulator({"--console", "--console-delay-scale", "0.01", "--ftp-port", "0",
                       "--ftp-password", "s3cret", "--state", state.path(), "--discovery-port", "0",
                       "--config-port", "0", "--base-address", "127.0.6.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    PtyClient console(emulator.console());
    console.type("inetd &");
    std::string line;
    ASSERT_TRUE(emulator.output().waitForPrefix("listening ftp ", line)) << emulator.errors();
    // The listening line must name the base address given on the command line, so the server is
    // bound to that address and not to another.
    ASSERT_EQ(0u, line.find("listening ftp 127.0.6.1:"));
    int port = std::stoi(line.substr(line.rfind(':') + 1));
    // Waiting for the prompt lets the backgrounded inetd settle before the console takes its next
    // command.
    ASSERT_TRUE(console.waitFor("\r\n# "));

    // A wrong password still gets the 220 greeting but fails to log in, so only the password given
    // by --ftp-password is accepted.
    FtpClient refused("127.0.6.1", port);
    EXPECT_EQ(220, refused.greetingCode());
    EXPECT_FALSE(refused.login("root", "vemk"));

    // 70000 bytes holding the low eight bits of i*7, so NULs and every byte value go over the wire
    // and the upload is compared byte for byte.
    std::string image(70000, '\0');
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7);
    {
        // Scoped so the client is destroyed, and its connection closed, before the file on disk is
        // read.
        FtpClient ftp("127.0.6.1", port);
        ASSERT_TRUE(ftp.login("root", "s3cret")) << ftp.lastReply();
        ASSERT_TRUE(ftp.upload("/ramdisk/root.dsk", image)) << ftp.lastReply();
        EXPECT_EQ(221, ftp.command("QUIT"));
    }
    // The upload to /ramdisk lands under console-root in the state folder.
    EXPECT_EQ(image, TempDir::read(state.path("console-root/ramdisk/root.dsk")));

    // Cleared so the next waitFor cannot match text printed before this command.
    console.clear();
    console.type("upkernel /ramdisk/root.dsk");
    // The size the console reports is the length of the uploaded image.
    ASSERT_TRUE(console.waitFor("70000 bytes"));
    console.type("y");
    ASSERT_TRUE(console.waitFor("OK. Please")) << console.text();

    console.type("/bin/reboot");
    ASSERT_TRUE(emulator.output().waitForPrefix("console ftp stopped", line));
    ASSERT_TRUE(console.waitFor("DA7110 gateway console"));
    // A greeting code of 0 means nothing answered on the old port.
    FtpClient gone("127.0.6.1", port);
    EXPECT_EQ(0, gone.greetingCode()) << "the FTP server ends with the reboot";
}

TEST(Ftp, StoppingTheEmulatorEndsTheFtpServer) {
    if (!pyftpdlibInstalled())
        GTEST_SKIP() << "python3-pyftpdlib is not installed (scripts/deps installs it)";
    Emulator emulator({"--console", "--console-delay-scale", "0", "--ftp-port", "0",
                       "--discovery-port", "0", "--config-port", "0", "--base-address",
                       "127.0.6.2"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    PtyClient console(emulator.console());
    console.type("inetd &");
    std::string line;
    ASSERT_TRUE(emulator.output().waitForPrefix("listening ftp ", line));
    int port = std::stoi(line.substr(line.rfind(':') + 1));
    // stop() gives the emulator's exit status, which must be 0 here.
    EXPECT_EQ(0, emulator.stop());
    FtpClient gone("127.0.6.2", port);
    EXPECT_EQ(0, gone.greetingCode());
}
