// A folder of history texts: one name per gateway, status kept apart, other files left
// alone, and a file that names another gateway than its name refused.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "fleet/HistoryFolder.h"
#include "protocol/GatewayMessage.h"
#include "support/DeviceFixtures.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

#ifndef _WIN32
// Returns the permission bits of `path`; the 0777 mask strips the file-type bits. A failed stat is
// reported with the path and leaves the zero-initialised mode, giving 0.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info.st_mode & 0777;
}
#endif

} // namespace

TEST(HistoryFolderTest, OneFileNamePerGateway) {
    const MacAddress mac = macOf("00:90:e8:0a:00:01");
    // fileName upper-cases the lower-case MAC it is given and joins the bytes with hyphens. .conf
    // names the device text, .status the run result.
    EXPECT_EQ("00-90-E8-0A-00-01.conf", HistoryFolder::fileName(mac));
    EXPECT_EQ("00-90-E8-0A-00-01.status", HistoryFolder::statusFileName(mac));
    MacAddress read;
    // macOfFileName reverses fileName. The loop below shows it accepts only that exact spelling
    // with .conf, and a zero MAC is refused.
    ASSERT_TRUE(HistoryFolder::macOfFileName("00-90-E8-0A-00-01.conf", read));
    EXPECT_EQ(mac, read);
    // Only the spelling fileName gives: no gateway has two files.
    for (const char* other :
         {"00-90-e8-0a-00-01.conf", "00:90:E8:0A:00:01.conf", "00-90-E8-0A-00-01.status",
          "00-90-E8-0A-00-01.conf~", "00-90-E8-0A-00-1.conf", "00-00-00-00-00-00.conf",
          ".gitignore", "00-90-E8-0A-00-01"})
        EXPECT_FALSE(HistoryFolder::macOfFileName(other, read)) << other;
}

TEST(HistoryFolderTest, TheStatusFileHoldsWhatChangesOnEveryRun) {
    GatewayReport report;
    report.mac = macOf("00:90:E8:00:00:02");
    report.address = ipOf("127.0.0.12");
    // One section of each kind: done, failed with a status and a note, and skipped with a note.
    report.add(SectionReport::done(FleetSection::NetStatus));
    report.add(SectionReport::failed(FleetSection::Sharing, GwStatus::NoConnection, "no\nline"));
    report.add(SectionReport::skipped(FleetSection::DialTimes, "not fetched"));
    // The time 1700000000 is written as a UTC ISO time. result holds 15, the failed section's
    // status. The newline in the note becomes \x0A, so each entry stays on one line, and the
    // sections appear in the order they were added.
    EXPECT_EQ("status.mac = 00:90:E8:00:00:02\n"
              "status.address = 127.0.0.12\n"
              "status.time = 2023-11-14T22:13:20Z\n"
              "status.result = 15\n"
              "status.resultText = " +
                  std::string(statusName(GwStatus::NoConnection)) +
                  "\n"
                  "status.netstatus = done\n"
                  "status.sharing = failed 15 " +
                  statusName(GwStatus::NoConnection) +
                  ": no\\x0Aline\n"
                  "status.dialtimes = skipped: not fetched\n",
              HistoryFolder::statusText(report, 1700000000));
}

TEST(HistoryFolderTest, WritesTextsReadsThemBackAndLeavesOtherFilesAlone) {
    TempDir scratch;
    // The "site" folder does not exist yet. prepare creates it, and the second call shows that an
    // existing folder is accepted.
    const HistoryFolder folder(scratch.path("site"));
    std::string error;
    ASSERT_TRUE(folder.prepare(error)) << error;
    ASSERT_TRUE(folder.prepare(error)) << error; // there already

    // Only this device gets a modem account with a password, so only its file should get the
    // restrictive mode checked below.
    Device secret = fleetDevice("00:90:E8:00:00:02", "127.0.0.12");
    CGModemAccounts accounts;
    ModemAccount pots;
    pots.accountNum = 1;
    pots.accountType = false;
    pots.modemPassword = "pw";
    accounts.setAccount(pots);
    secret.setModemAccounts(accounts);
    const Device plain = fleetDevice("00:90:E8:00:00:01", "127.0.0.11");
    // Secrets::Kept writes the password in clear, which is why this file is expected at 0600 and
    // plain's at 0644.
    ASSERT_TRUE(folder.writeDevice(secret, HistoryText::Secrets::Kept, error)) << error;
    ASSERT_TRUE(folder.writeDevice(plain, HistoryText::Secrets::Kept, error)) << error;
#ifndef _WIN32
    // Windows files carry no such mode bits. Only a text that holds a password in clear is
    // kept from other users.
    EXPECT_EQ(0600u, modeOf(folder.pathOf("00-90-E8-00-00-02.conf")));
    EXPECT_EQ(0644u, modeOf(folder.pathOf("00-90-E8-00-00-01.conf")));
#endif
    // Neither name matches the gateway file pattern, so readAll skips both and still finds exactly
    // two entries.
    scratch.write("site/.gitignore", "*.status\n");
    scratch.write("site/notes.txt", "not history");

    std::vector<HistoryFolder::Entry> entries;
    // Entries come in file-name order: 01 comes before 02 even though 02 was written first.
    ASSERT_TRUE(folder.readAll(entries, error)) << error;
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("00-90-E8-00-00-01.conf", entries[0].file);
    EXPECT_EQ(plain, entries[0].device);
    EXPECT_EQ(secret, entries[1].device);

    // A copied file that still names its old gateway would become that gateway on import.
    scratch.write("site/00-90-E8-00-00-03.conf", TempDir::read(folder.pathOf(entries[0].file)));
    // A file whose content names a different MAC than its name makes the whole read fail, not just
    // that file, and the error starts with the file name.
    EXPECT_FALSE(folder.readAll(entries, error));
    EXPECT_NE(std::string::npos,
              error.find("00-90-E8-00-00-03.conf: holds the gateway 00:90:E8:00:00:01, not the "
                         "one its name gives"))
        << error;
    // This content names the right gateway but has a malformed second line, so the error gives the
    // file name and then the line number.
    scratch.write("site/00-90-E8-00-00-03.conf", "device.mac = 00:90:E8:00:00:03\nbad line\n");
    EXPECT_FALSE(folder.readAll(entries, error));
    EXPECT_NE(std::string::npos, error.find("00-90-E8-00-00-03.conf: line 2: not a")) << error;

    scratch.write("plain-file", "x");
    // prepare refuses a path that is an ordinary file with that exact message. It also fails when
    // the parent folder is missing.
    EXPECT_FALSE(HistoryFolder(scratch.path("plain-file")).prepare(error));
    EXPECT_EQ("it is not a folder", error);
    EXPECT_FALSE(HistoryFolder(scratch.path("missing/deeper")).prepare(error));
}
