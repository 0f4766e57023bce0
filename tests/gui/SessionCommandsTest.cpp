// The session commands of the window: Open, Save and Save Current, Export Device List,
// Add Device and Delete Device.
#include <gtest/gtest.h>

#include <filesystem>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "discovery/DeviceAddDialog.h"
#include "discovery/IPEntry.h"
#include "model/SessionFile.h"
#include "support/DeviceFixtures.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

KelmotSettings sessionOf(const std::vector<Device>& devices) {
    KelmotSettings session;
    for (const Device& d : devices)
        session.storeDevice(d);
    return session;
}

std::string saved(const std::string& path, const std::vector<Device>& devices) {
    std::string error;
    EXPECT_TRUE(SessionFile::save(sessionOf(devices), path, error)) << error;
    return path;
}

/// Types into the Add Device dialog and presses "Done" the way the dialog would.
ExpectDialog<DeviceAddDialog> typeDevice(std::string ip, std::string mac) {
    return ExpectDialog<DeviceAddDialog>([ip, mac](DeviceAddDialog* dialog) {
        EXPECT_EQ("Add a New Device", dialog->GetTitle().utf8_string());
        wxArrayString octets = wxSplit(ip, '.');
        for (std::size_t n = 0; n < 4; ++n)
            dialog->ipEntry().field(n)->SetValue(octets[n]);
        dialog->macField()->SetValue(mac);
        return dialog->Validate() && dialog->TransferDataFromWindow() ? wxID_OK : wxID_CANCEL;
    });
}

ExpectDialog<DeviceAddDialog> cancelDialog() {
    return ExpectDialog<DeviceAddDialog>([](DeviceAddDialog*) { return wxID_CANCEL; });
}

const char* const badMac = "The MAC Address you entered is not valid. Would you like to try again?";

} // namespace

using SessionCommandsTest = FrameFixture;

TEST_F(SessionCommandsTest, OpenReplacesTheSessionWithTheFilesDevices) {
    loadSession({gateway("00:90:E8:00:00:09")});
    const std::string path =
        saved(directory.path("site.klx"), {gateway("00:90:E8:00:00:02", "127.0.0.12"),
                                           gateway("00:90:E8:00:00:01", "127.0.0.11")});
    answerChooser(path);
    LogCapture log;
    EXPECT_EQ(wxID_OK, frame->doOpen());
    EXPECT_TRUE(log.contains("Loading file " + path));
    EXPECT_TRUE(log.contains("Loaded 2 devices"));
    EXPECT_EQ(2u, frame->getSession().deviceCount());
    EXPECT_FALSE(frame->getSession().isModified());
    ASSERT_EQ(2, frame->getDeviceList()->GetItemCount());
    EXPECT_EQ("00:90:E8:00:00:01", frame->getDeviceList()->GetItemText(0, 1));
    ASSERT_EQ(1u, chooserRequests.size());
    EXPECT_EQ("Select a file to open", chooserRequests[0].message);
    EXPECT_EQ("Kelmot save files (.klx)|*.klx", chooserRequests[0].wildcard);
}

TEST_F(SessionCommandsTest, OpenKeepsTheSessionForACancelAnEmptyOrAMalformedFile) {
    directory.write("broken.klx", "<kelmotSettings><cgDevice>");
    const std::string empty = saved(directory.path("empty.klx"), {});
    struct Case {
        const char* name;
        std::optional<std::string> path;
        int result;
        const char* logged;
    } cases[] = {
        {"cancel", std::nullopt, wxID_CANCEL, "File load canceled by user"},
        {"no devices", empty, wxID_OK, "Loaded 0 devices"},
        {"malformed", directory.path("broken.klx"), wxID_CANCEL, "Loading file"},
        {"missing", directory.path("missing.klx"), wxID_CANCEL, "Loading file"},
    };
    loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02")});
    const KelmotSettings before = frame->getSession();
    selectRow(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerChooser(c.path);
        LogCapture log;
        TraceCapture traces; // the reader's own diagnostics
        EXPECT_EQ(c.result, frame->doOpen());
        EXPECT_TRUE(log.contains("Syncing current device"));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_EQ(before, frame->getSession());
        EXPECT_EQ(2, frame->getDeviceList()->GetItemCount());
        EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
    }
}

TEST_F(SessionCommandsTest, SaveAndSaveCurrentBothWriteEveryDevice) {
    for (int id : {wxID_SAVE, wxID_SAVEAS}) {
        SCOPED_TRACE(id);
        closeFrame();
        openFrame(LaunchOptions());
        loadSession({configuredGateway("00:90:E8:00:00:01", "127.0.0.11"),
                     gateway("00:90:E8:00:00:02", "127.0.0.12")});
        selectRow(0);
        frame->getWorkingDevice().setModemAccounts(CGModemAccounts()); // a page edit
        const std::string path = directory.path("all-" + std::to_string(id) + ".klx");
        answerChooser(path);
        command(id);

        EXPECT_FALSE(frame->getSession().isModified());
        EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
        EXPECT_EQ(-1, frame->getDeviceList()->GetFirstSelected());
        KelmotSettings reread;
        ASSERT_TRUE(SessionFile::load(path, reread));
        EXPECT_EQ(frame->getSession(), reread);
        EXPECT_EQ(2u, reread.deviceCount());
        EXPECT_EQ(0u, stored(reread, "00:90:E8:00:00:01").getModemAccounts().accountCount());
        struct stat info {};
        ASSERT_EQ(0, ::stat(path.c_str(), &info));
        EXPECT_EQ(0600u, info.st_mode & 0777u) << "sessions hold modem passwords";
        EXPECT_EQ("Select a file to save to", chooserRequests.back().message);
    }
}

TEST_F(SessionCommandsTest, AFailedWriteKeepsTheOldFileAndTheSessionModified) {
    const std::string path = directory.path("site.klx");
    directory.write("site.klx", "previous session");
    loadSession({configuredGateway("00:90:E8:00:00:01", "127.0.0.11")});
    frame->getSession().storeDevice(gateway("00:90:E8:00:00:02"));
    answerChooser(path);

    // A file size limit makes the write fail half way, as a full disk would.
    struct rlimit before {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    auto handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = 64;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    int result = wxID_OK;
    wxTEST_DIALOG(result = frame->doSave(),
                  ExpectMessage(wxID_OK, "Save Error",
                                "Could not open file for writing. Please check permissions"));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, handler);

    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_EQ("previous session", directory.read("site.klx"));
    EXPECT_TRUE(frame->getSession().isModified());

    answerChooser(std::nullopt);
    EXPECT_EQ(wxID_CANCEL, frame->doSave());
}

TEST_F(SessionCommandsTest, ExportWritesTheDeviceListAsCsvWithWhereTheLastSearchHeardEach) {
    loadSession({gateway("00:90:E8:00:00:02", "127.0.0.12"), gateway("00:90:E8:00:00:01", ""),
                 gateway("00:90:E8:00:00:03", "10.9.9.9")});
    frame->getDeviceList()->setLastSearch(
        {{macOf("00:90:E8:00:00:02"), FoundOn{"lo", false}},
         {macOf("00:90:E8:00:00:03"), FoundOn{"br,\"lan\"", true}}});
    directory.write("devices.csv", "an older export");
    const std::string path = directory.path("devices.csv");
    answerChooser(path);
    LogCapture log;
    command(KelmotTopFrame::ExportDevicesId);

    EXPECT_EQ("Model,MAC Address,IP Address,Interface,Found by last search\r\n"
              "DA7110,00:90:E8:00:00:01,0.0.0.0,,no\r\n"
              "DA7110,00:90:E8:00:00:02,127.0.0.12,lo,yes\r\n"
              "DA7110,00:90:E8:00:00:03,10.9.9.9,\"br,\"\"lan\"\"\",yes\r\n",
              directory.read("devices.csv"));
    EXPECT_TRUE(log.contains("Exported 3 devices to " + path));
    ASSERT_EQ(1u, chooserRequests.size());
    const FileRequest& request = chooserRequests.back();
    EXPECT_EQ("devices.csv", request.fileName);
    EXPECT_EQ("CSV files (*.csv)|*.csv|All files (*)|*", request.wildcard);
    EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT, request.style);
    EXPECT_FALSE(frame->getSession().isModified()) << "an export is no save";
}

TEST_F(SessionCommandsTest, ExportWritesNothingOnCancelAndNamesTheFileWhenItCannotWrite) {
    loadSession({gateway("00:90:E8:00:00:01", "127.0.0.11")});
    {
        LogCapture log;
        answerChooser(std::nullopt);
        EXPECT_EQ(wxID_CANCEL, frame->doExportDevices());
        EXPECT_FALSE(log.contains("Exported"));
        EXPECT_FALSE(std::filesystem::exists(directory.path("devices.csv")));
    }
    const std::string missing = directory.path("gone/devices.csv");
    answerChooser(missing);
    int result = wxID_OK;
    wxTEST_DIALOG(result = frame->doExportDevices(),
                  ExpectMessage(wxID_OK, "Export Error",
                                "Could not export the device list to " + missing +
                                    ": No such file or directory"));
    EXPECT_EQ(wxID_CANCEL, result);
    EXPECT_FALSE(std::filesystem::exists(directory.path("gone")));
}

TEST_F(SessionCommandsTest, AddDeviceAddsANewGatewayOrMovesAKnownOne) {
    loadSession({configuredGateway("00:90:E8:00:00:02", "10.0.0.2")});
    wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId),
                  typeDevice("127.0.0.15", "00:90:e8:00:00:05"));
    Device added = stored(frame->getSession(), "00:90:E8:00:00:05");
    EXPECT_EQ("DA7110", added.getType().name());
    EXPECT_EQ("127.0.0.15", contactOf(added));
    EXPECT_TRUE(frame->getSession().isModified());
    ASSERT_EQ(2, frame->getDeviceList()->GetItemCount());
    EXPECT_EQ("127.0.0.15", frame->getDeviceList()->GetItemText(1, 2));

    const Device before = stored(frame->getSession(), "00:90:E8:00:00:02");
    wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId),
                  typeDevice("192.168.1.10", "00:90:E8:00:00:02"));
    Device moved = stored(frame->getSession(), "00:90:E8:00:00:02");
    EXPECT_EQ("192.168.1.10", contactOf(moved));
    EXPECT_EQ(before.getModemAccounts(), moved.getModemAccounts());
    NetworkSetting eth;
    EXPECT_TRUE(moved.getNetworkSettings().getInterface("eth0", eth));
    EXPECT_EQ(2u, frame->getSession().deviceCount());
}

TEST_F(SessionCommandsTest, AddDeviceRefusesBadAddresses) {
    struct Case {
        const char* name;
        const char* mac;
    } cases[] = {{"not hexadecimal", "zz:90:E8:00:00:01"},
                 {"too short", "00:90:E8"},
                 {"all zero", "00:00:00:00:00:00"},
                 {"empty", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId), typeDevice("127.0.0.15", c.mac),
                      ExpectMessage(wxID_OK, "Bad MAC Address", badMac), cancelDialog());
    }
    EXPECT_EQ(0u, frame->getSession().deviceCount());

    // An octet above 255 keeps the dialog open and shows the last valid value again.
    wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId),
                  ExpectDialog<DeviceAddDialog>([](DeviceAddDialog* dialog) {
                      dialog->ipEntry().setValue(0x7F00000Bu);
                      dialog->ipEntry().field(3)->SetValue("300");
                      EXPECT_FALSE(dialog->Validate());
                      EXPECT_EQ("11", dialog->ipEntry().field(3)->GetValue());
                      dialog->macField()->SetValue("00:90:E8:00:00:07");
                      return dialog->Validate() && dialog->TransferDataFromWindow() ? wxID_OK
                                                                                    : wxID_CANCEL;
                  }));
    EXPECT_EQ("127.0.0.11", contactOf(stored(frame->getSession(), "00:90:E8:00:00:07")));
}

TEST_F(SessionCommandsTest, DeleteDeviceRemovesTheSelectedDeviceAfterConfirmation) {
    loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02")});
    {
        LogCapture log;
        command(KelmotTopFrame::DeleteDeviceId);
        EXPECT_TRUE(log.contains("No device selected"));
    }
    selectRow(1);
    const char* question = "Delete device 00:90:E8:00:00:02 from the session?";
    wxTEST_DIALOG(command(KelmotTopFrame::DeleteDeviceId),
                  ExpectMessage(wxID_NO, "Confirm", question));
    EXPECT_EQ(2u, frame->getSession().deviceCount());
    EXPECT_FALSE(frame->getSession().isModified());

    wxTEST_DIALOG(command(KelmotTopFrame::DeleteDeviceId),
                  ExpectMessage(wxID_YES, "Confirm", question));
    EXPECT_EQ(1u, frame->getSession().deviceCount());
    EXPECT_TRUE(frame->getSession().isModified());
    EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
    ASSERT_EQ(1, frame->getDeviceList()->GetItemCount());
    EXPECT_EQ("00:90:E8:00:00:01", frame->getDeviceList()->GetItemText(0, 1));
}
