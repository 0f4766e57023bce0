// The session commands of the window: Open, Save and Save Current, Export Device List,
// Add Device and Delete Device.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <wx/fileconf.h>
#include <wx/filedlg.h>
#include <wx/filehistory.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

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

// Stores each device in turn into a fresh session; an empty vector gives a session with no
// devices, which is how the empty.klx case below is written.
KelmotSettings sessionOf(const std::vector<Device>& devices) {
    KelmotSettings session;
    for (const Device& d : devices)
        session.storeDevice(d);
    return session;
}

// Returns the path so a caller can write a session file and name it in one expression. A failed
// save is only a non-fatal expectation, so the test goes on with whatever file is left at that
// path.
std::string saved(const std::string& path, const std::vector<Device>& devices) {
    std::string error;
    EXPECT_TRUE(SessionFile::save(sessionOf(devices), path, error)) << error;
    return path;
}

/// Types into the Add Device dialog and presses "Done" the way the dialog would.
ExpectDialog<DeviceAddDialog> typeDevice(std::string ip, std::string mac) {
    // The lambda captures ip and mac by value because it runs later, when the frame shows the
    // modal dialog, after typeDevice has returned. Its result copies the dialog's own OK handling:
    // Validate first, then the transfer, and wxID_CANCEL if either one fails.
    return ExpectDialog<DeviceAddDialog>([ip, mac](DeviceAddDialog* dialog) {
        EXPECT_EQ("Add a New Device", dialog->GetTitle().utf8_string());
        // Callers must pass a dotted quad: the loop reads octets 0 to 3, so an address with fewer
        // parts would index past the end of the array.
        wxArrayString octets = wxSplit(ip, '.');
        for (std::size_t n = 0; n < 4; ++n)
            dialog->ipEntry().field(n)->SetValue(octets[n]);
        // The MAC goes in exactly as the caller typed it. The lowercase "00:90:e8:00:00:05" in the
        // add test is later found under its uppercase form.
        dialog->macField()->SetValue(mac);
        return dialog->Validate() && dialog->TransferDataFromWindow() ? wxID_OK : wxID_CANCEL;
    });
}

// Closes the dialog untouched. After a refused entry, answering OK to "try again" brings the
// dialog back, and this expectation ends that retry without adding a device.
ExpectDialog<DeviceAddDialog> cancelDialog() {
    return ExpectDialog<DeviceAddDialog>([](DeviceAddDialog*) { return wxID_CANCEL; });
}

// Every bad-MAC case must show this exact question.
const char* const badMac = "The MAC Address you entered is not valid. Would you like to try again?";

} // namespace

using SessionCommandsTest = FrameFixture;

// The file stores ...:02 before ...:01, yet row 0 shows ...:01, so the list does not keep file
// order.
TEST_F(SessionCommandsTest, OpenReplacesTheSessionWithTheFilesDevices) {
    // The device already in the session must not survive the open: afterwards only the file's two
    // devices are counted.
    loadSession({gateway("00:90:E8:00:00:09")});
    const std::string path =
        saved(directory.path("site.klx"), {gateway("00:90:E8:00:00:02", "127.0.0.12"),
                                           gateway("00:90:E8:00:00:01", "127.0.0.11")});
    // Queues the path the faked file chooser will return. chooserRequests records each message and
    // wildcard the window asked the chooser with.
    answerChooser(path);
    LogCapture log;
    EXPECT_EQ(wxID_OK, frame->doOpen());
    EXPECT_TRUE(log.contains("Loading file " + path));
    EXPECT_TRUE(log.contains("Loaded 2 devices"));
    EXPECT_EQ(2u, frame->getSession().deviceCount());
    // A session just read from disk starts out unmodified.
    EXPECT_FALSE(frame->getSession().isModified());
    ASSERT_EQ(2, frame->getDeviceList()->GetItemCount());
    EXPECT_EQ("00:90:E8:00:00:01", frame->getDeviceList()->GetItemText(0, 1));
    ASSERT_EQ(1u, chooserRequests.size());
    EXPECT_EQ("Select a file to open", chooserRequests[0].message);
    EXPECT_EQ("Kelmot save files (.klx)|*.klx", chooserRequests[0].wildcard);
}

// Every case must leave the earlier session in place, even "no devices": opening an empty file
// returns wxID_OK and logs "Loaded 0 devices", yet the two devices stay.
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
        {"directory", directory.path("."), wxID_CANCEL, "Loading file"},
    };
    // Only the cases listed here expect an error box. For cancel and the empty file, doOpen runs
    // outside wxTEST_DIALOG, so no box may appear.
    const std::map<std::string, std::string> reasons = {
        {"malformed", "line 1, column 27: no element found"},
        {"missing", "cannot be opened: No such file or directory"},
        {"directory", "cannot be opened: it is not a regular file"},
    };
    loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02")});
    // Snapshot that each case's session must still equal.
    const KelmotSettings before = frame->getSession();
    // A selected row gives the window a working device. Each doOpen logs "Syncing current device",
    // even when the chooser is cancelled, and leaves the working device with a zero MAC although
    // the session is kept.
    selectRow(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerChooser(c.path);
        LogCapture log;
        TraceCapture traces; // the reader's own diagnostics
        const auto reason = reasons.find(c.name);
        if (reason == reasons.end()) {
            EXPECT_EQ(c.result, frame->doOpen());
        } else {
            // The box names the file and says what is wrong with it, down to the line.
            wxTEST_DIALOG(EXPECT_EQ(c.result, frame->doOpen()),
                          ExpectMessage(wxID_OK, "Open Error",
                                        "Could not open the session file " + *c.path + ": " +
                                            reason->second));
        }
        // The sync is logged whatever the outcome, including a cancel or a file the reader
        // rejects.
        EXPECT_TRUE(log.contains("Syncing current device"));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_EQ(before, frame->getSession());
        EXPECT_EQ(2, frame->getDeviceList()->GetItemCount());
        EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
    }
}

// Both commands must ask for a file here because the session was never opened from one. The frame
// is reopened for each id so the second command also starts untitled; otherwise Save would write
// back to the first file without asking, as the Ctrl+S test shows.
TEST_F(SessionCommandsTest, SaveAndSaveCurrentBothWriteEveryDevice) {
    for (int id : {wxID_SAVE, wxID_SAVEAS}) {
        SCOPED_TRACE(id);
        closeFrame();
        openFrame(LaunchOptions());
        loadSession({configuredGateway("00:90:E8:00:00:01", "127.0.0.11"),
                     gateway("00:90:E8:00:00:02", "127.0.0.12")});
        selectRow(0);
        // Clears the accounts on the working device only. The reread file holds zero accounts for
        // it, so saving first carries the working device's edits into the session.
        frame->getWorkingDevice().setModemAccounts(CGModemAccounts()); // a page edit
        const std::string path = directory.path("all-" + std::to_string(id) + ".klx");
        answerChooser(path);
        command(id);

        EXPECT_FALSE(frame->getSession().isModified());
        // The saved device stays selected, its page still editing it.
        EXPECT_EQ("00:90:E8:00:00:01", frame->getWorkingDevice().getMac().toString());
        EXPECT_EQ(0, frame->getDeviceList()->GetFirstSelected());
        KelmotSettings reread;
        ASSERT_TRUE(SessionFile::load(path, reread));
        EXPECT_EQ(frame->getSession(), reread);
        EXPECT_EQ(2u, reread.deviceCount());
        EXPECT_EQ(0u, stored(reread, "00:90:E8:00:00:01").getModemAccounts().accountCount());
        struct stat info {};
        ASSERT_EQ(0, ::stat(path.c_str(), &info));
        // Only the permission bits are compared, masked with 0777, so file-type bits do not
        // matter.
        EXPECT_EQ(0600u, info.st_mode & 0777u) << "sessions hold modem passwords";
        EXPECT_EQ("Select a file to save to", chooserRequests.back().message);
    }
}

TEST_F(SessionCommandsTest, AFailedWriteKeepsTheOldFileAndTheSessionModified) {
    const std::string path = directory.path("site.klx");
    // Old content that must still be there after the failed write.
    directory.write("site.klx", "previous session");
    loadSession({configuredGateway("00:90:E8:00:00:01", "127.0.0.11")});
    // Storing after the load marks the session modified and adds a second device, which makes the
    // output larger than the 64-byte limit set below.
    frame->getSession().storeDevice(gateway("00:90:E8:00:00:02"));
    answerChooser(path);

    // A file size limit makes the write fail half way, as a full disk would.
    struct rlimit before {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &before));
    // Crossing RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, and that error is what the box must show.
    auto handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set back after
    // the save.
    small.rlim_cur = 64;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    int result = wxID_OK;
    wxTEST_DIALOG(result = frame->doSave(),
                  ExpectMessage(wxID_OK, "Save Error",
                                "Could not open file for writing. Please check permissions\n" +
                                    path + ": " + std::strerror(EFBIG)));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, handler);

    // A failed save reports wxID_CANCEL, as a cancelled one does.
    EXPECT_EQ(wxID_CANCEL, result);
    // The target keeps its old content, so the save does not truncate the existing file before the
    // new one is written in full.
    EXPECT_EQ("previous session", directory.read("site.klx"));
    EXPECT_TRUE(frame->getSession().isModified());

    // The failed path is not taken as the session's file: doSave asks the chooser again, and
    // cancelling it returns wxID_CANCEL. With the limit restored, a write without asking would
    // have succeeded.
    answerChooser(std::nullopt);
    EXPECT_EQ(wxID_CANCEL, frame->doSave());
}

// Rows come out sorted by MAC with CRLF line ends. An empty IP is written as 0.0.0.0. A device the
// last search did not hear gets an empty interface and "no". Both heard devices show "yes",
// whether their FoundOn flag is false or true. The interface br,"lan" is quoted with its quotes
// doubled, as CSV requires.
TEST_F(SessionCommandsTest, ExportWritesTheDeviceListAsCsvWithWhereTheLastSearchHeardEach) {
    loadSession({gateway("00:90:E8:00:00:02", "127.0.0.12"), gateway("00:90:E8:00:00:01", ""),
                 gateway("00:90:E8:00:00:03", "10.9.9.9")});
    frame->getDeviceList()->setLastSearch(
        {{macOf("00:90:E8:00:00:02"), FoundOn{"lo", false}},
         {macOf("00:90:E8:00:00:03"), FoundOn{"br,\"lan\"", true}}});
    // An older file at the target must be overwritten; asking about it is left to the chooser's
    // wxFD_OVERWRITE_PROMPT style.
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
    // The chooser is offered "devices.csv" as its default name.
    EXPECT_EQ("devices.csv", request.fileName);
    EXPECT_EQ("CSV files (*.csv)|*.csv|All files (*)|*", request.wildcard);
    EXPECT_EQ(wxFD_SAVE | wxFD_OVERWRITE_PROMPT, request.style);
    // Writing an export must not clear or set the modified flag.
    EXPECT_FALSE(frame->getSession().isModified()) << "an export is no save";
}

TEST_F(SessionCommandsTest, ExportWritesNothingOnCancelAndNamesTheFileWhenItCannotWrite) {
    loadSession({gateway("00:90:E8:00:00:01", "127.0.0.11")});
    {
        LogCapture log;
        answerChooser(std::nullopt);
        // A cancelled chooser returns wxID_CANCEL, logs no "Exported" line and creates no file.
        EXPECT_EQ(wxID_CANCEL, frame->doExportDevices());
        EXPECT_FALSE(log.contains("Exported"));
        EXPECT_FALSE(std::filesystem::exists(directory.path("devices.csv")));
    }
    // The parent folder does not exist. The export fails with the system's error text and, as
    // checked below, does not create the folder.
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

// A new MAC adds a device of type DA7110 and marks the session modified. It lands in row 1, after
// the device already loaded under ...:02.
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

    // Snapshot of the known device, so the test can show that adding it again keeps its modem
    // accounts.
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
    // For each bad MAC, three boxes come in order: the filled dialog, the "Bad MAC Address"
    // question answered OK, and the dialog shown again, then cancelled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId), typeDevice("127.0.0.15", c.mac),
                      ExpectMessage(wxID_OK, "Bad MAC Address", badMac), cancelDialog());
    }
    // No refused MAC may leave a device behind.
    EXPECT_EQ(0u, frame->getSession().deviceCount());

    // An emptied octet is refused with the address box, never added as a 0.
    wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId),
                  ExpectDialog<DeviceAddDialog>([](DeviceAddDialog* dialog) {
                      // The value fills all four octet fields; emptying the last one then leaves
                      // an incomplete address.
                      dialog->ipEntry().setValue(0x7F00000Bu);
                      dialog->ipEntry().field(3)->SetValue("");
                      dialog->macField()->SetValue("00:90:E8:00:00:08");
                      return dialog->Validate() && dialog->TransferDataFromWindow() ? wxID_OK
                                                                                    : wxID_CANCEL;
                  }),
                  ExpectMessage(wxID_OK, "Bad IP Address",
                                "The IP Address you entered is not valid. Would you like to try "
                                "again?"),
                  cancelDialog());
    EXPECT_EQ(0u, frame->getSession().deviceCount());

    // An octet above 255 never stays in the field: the last valid value remains.
    wxTEST_DIALOG(command(KelmotTopFrame::AddDeviceId),
                  ExpectDialog<DeviceAddDialog>([](DeviceAddDialog* dialog) {
                      dialog->ipEntry().setValue(0x7F00000Bu);
                      // The octet field refuses "300". Suppressing the bell keeps that refusal
                      // silent during the test; it is turned back on right after, so later tests
                      // keep the default.
                      wxValidator::SuppressBellOnError(true);
                      dialog->ipEntry().field(3)->SetValue("300");
                      wxValidator::SuppressBellOnError(false);
                      // Validate passes because the refused text never replaced the field's
                      // previous value.
                      EXPECT_TRUE(dialog->Validate());
                      // The field still holds 11, the last value that was accepted.
                      EXPECT_EQ("11", dialog->ipEntry().field(3)->GetValue());
                      dialog->macField()->SetValue("00:90:E8:00:00:07");
                      return dialog->Validate() && dialog->TransferDataFromWindow() ? wxID_OK
                                                                                    : wxID_CANCEL;
                  }));
    // The refused "300" never reaches the stored address.
    EXPECT_EQ("127.0.0.11", contactOf(stored(frame->getSession(), "00:90:E8:00:00:07")));
}

TEST_F(SessionCommandsTest, DeleteDeviceRemovesTheSelectedDeviceAfterConfirmation) {
    loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02")});
    {
        LogCapture log;
        // This runs outside wxTEST_DIALOG, so with no selection the command may only log and must
        // not show a confirmation box.
        command(KelmotTopFrame::DeleteDeviceId);
        EXPECT_TRUE(log.contains("No device selected"));
    }
    selectRow(1);
    const char* question = "Delete device 00:90:E8:00:00:02 from the session?";
    // The question names the selected device's MAC. Answering No keeps both devices and the
    // unmodified state.
    wxTEST_DIALOG(command(KelmotTopFrame::DeleteDeviceId),
                  ExpectMessage(wxID_NO, "Confirm", question));
    EXPECT_EQ(2u, frame->getSession().deviceCount());
    EXPECT_FALSE(frame->getSession().isModified());

    wxTEST_DIALOG(command(KelmotTopFrame::DeleteDeviceId),
                  ExpectMessage(wxID_YES, "Confirm", question));
    EXPECT_EQ(1u, frame->getSession().deviceCount());
    EXPECT_TRUE(frame->getSession().isModified());
    // Deleting the selected device also clears the working device, leaving a zero MAC.
    EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
    ASSERT_EQ(1, frame->getDeviceList()->GetItemCount());
    EXPECT_EQ("00:90:E8:00:00:01", frame->getDeviceList()->GetItemText(0, 1));
}

// The cases share one session in order. Each one adds a device, so case k saves k+1 devices: 2 for
// site1, up to 6 for the last.
TEST_F(SessionCommandsTest, SaveGivesATypedNameWithoutExtensionTheSessionExtension) {
    directory.write("taken.klx", "previous session");
    struct Case {
        const char* typed;
        const char* written; // the file that must hold the session; nullptr for none
        int replaceAnswer;   // the answer to "already exists"; 0 when not asked
    } cases[] = {
        {"site1", "site1.klx", 0},        {"site2.klx", "site2.klx", 0},
        {"site3.xml", "site3.xml", 0}, // an extension of the user's own is kept
        {"taken", "taken.klx", wxID_YES}, {"taken", nullptr, wxID_NO},
    };
    loadSession({gateway("00:90:E8:00:00:01", "127.0.0.11")});
    // Counts the devices in the session, starting from the one loaded below. The log line checked
    // for each case uses this count.
    int added = 1;
    for (const Case& c : cases) {
        // The two "taken" cases differ only in the answer, so the No case gets its own trace
        // label.
        SCOPED_TRACE(std::string(c.typed) + (c.replaceAnswer == wxID_NO ? " (kept)" : ""));
        // Restores taken.klx before each case, since the Yes case replaces it.
        std::filesystem::remove(directory.path("taken.klx"));
        directory.write("taken.klx", "previous session");
        ++added;
        frame->getSession().storeDevice(gateway("00:90:E8:00:00:0" + std::to_string(added)));
        answerChooser(directory.path(c.typed));
        LogCapture log;
        int result = wxID_CANCEL;
        // A nonzero replaceAnswer means a replace question is expected. It names "taken.klx", not
        // the typed "taken", so the extension is added before the existence check.
        if (c.replaceAnswer) {
            wxTEST_DIALOG(result = frame->doSaveAs(),
                          ExpectMessage(c.replaceAnswer, "Confirm",
                                        "taken.klx already exists. Do you want to replace it?"));
        } else {
            result = frame->doSaveAs();
        }
        // Answering No returns wxID_CANCEL, keeps the old file and leaves the session modified.
        if (!c.written) {
            EXPECT_EQ(wxID_CANCEL, result);
            EXPECT_EQ("previous session", directory.read("taken.klx"));
            EXPECT_TRUE(frame->getSession().isModified());
            continue;
        }
        EXPECT_EQ(wxID_OK, result);
        const std::string path = directory.path(c.written);
        KelmotSettings reread;
        ASSERT_TRUE(SessionFile::load(path, reread));
        EXPECT_EQ(frame->getSession(), reread);
        EXPECT_TRUE(log.contains("Saved " + std::to_string(added) + " devices to " + path))
            << log.text();
        // When an extension was added, no file may appear under the bare typed name.
        if (std::string(c.typed) != c.written) {
            EXPECT_FALSE(std::filesystem::exists(directory.path(c.typed)))
                << "the name as typed stays unused";
        }
        EXPECT_EQ(path, frame->getSessionPath());
        // Entry 0 of the file history is the file written last.
        EXPECT_EQ(path, frame->getFileHistory()->GetHistoryFile(0).utf8_string());
    }
}

TEST_F(SessionCommandsTest, CtrlSSavesIntoTheOpenFileAndAsksOnlyForAnUntitledSession) {
    struct Case {
        const char* name;
        bool fromFile; // the session was opened from a file
        bool saveAs;   // "Save Current" from the menu instead of Ctrl+S
        bool asks;     // whether a file chooser comes
    } cases[] = {
        {"Ctrl+S, untitled: asks for a name", false, false, true},
        {"Ctrl+S, opened from a file: writes it back", true, false, false},
        {"Save Current, opened from a file: still asks", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeFrame();
        openFrame(LaunchOptions());
        const std::string site =
            saved(directory.path("site.klx"), {gateway("00:90:E8:00:00:01", "127.0.0.11")});
        const std::string chosen = directory.path("chosen.klx");
        std::filesystem::remove(chosen);
        if (c.fromFile) {
            answerChooser(site);
            ASSERT_EQ(wxID_OK, frame->doOpen());
        } else {
            loadSession({gateway("00:90:E8:00:00:01", "127.0.0.11")});
        }
        // Cleared after the open, so only chooser requests made by the save are counted.
        chooserRequests.clear();
        // Adds a second device, making the session modified; the save must write both.
        frame->getSession().storeDevice(gateway("00:90:E8:00:00:02", "127.0.0.12"));
        // An answer is queued only when a chooser is expected. When none should come, the count of
        // zero below shows the window did not ask.
        if (c.asks) answerChooser(chosen);
        // Any question beyond the chooser fails the test through the catch-all hook.
        if (c.saveAs) {
            command(wxID_SAVEAS);
        } else {
            // The simulated key goes to whichever window has focus. Focus changes asynchronously,
            // so the test pumps events until some window has it.
            frame->Raise();
            frame->getDeviceList()->SetFocus();
            ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() != nullptr; }));
            wxUIActionSimulator keyboard;
            // Ctrl+S is sent through the system's input queue, so it reaches the window's own key
            // handling, not a direct command call.
            keyboard.Char('s', wxMOD_CONTROL);
        }
        // Key delivery is asynchronous, so the test waits for the modified flag to clear rather
        // than checking at once.
        ASSERT_TRUE(pumpUntil([&] { return !frame->getSession().isModified(); }))
            << "nothing was saved";
        EXPECT_EQ(c.asks ? 1u : 0u, chooserRequests.size());
        const std::string written = c.asks ? chosen : site;
        KelmotSettings reread;
        ASSERT_TRUE(SessionFile::load(written, reread));
        EXPECT_EQ(2u, reread.deviceCount());
        EXPECT_EQ(written, frame->getSessionPath());
        // Save Current writes to the newly chosen file, and the file the session was opened from
        // keeps its single device.
        if (c.fromFile && c.asks) {
            KelmotSettings original;
            ASSERT_TRUE(SessionFile::load(site, original));
            EXPECT_EQ(1u, original.deviceCount()) << "the file opened stays as it was";
        }
    }
}

TEST_F(SessionCommandsTest, TheSelectedDeviceStaysSelectedAndEditableAfterASave) {
    loadSession(
        {gateway("00:90:E8:00:00:01", "127.0.0.11"), gateway("00:90:E8:00:00:02", "127.0.0.12")});
    wxNotebook* notebook = frame->getNotebook();
    // Moves to a page other than the first before selecting, so the page being checked is not the
    // default one.
    notebook->SetSelection(1); // the Network page
    pumpEvents();
    selectRow(1);
    ASSERT_TRUE(notebook->GetCurrentPage()->IsEnabled());
    // A third device changes the list during the save. Row 1 must still be selected afterwards and
    // still hold ...:02.
    frame->getSession().storeDevice(gateway("00:90:E8:00:00:03", "127.0.0.13"));
    answerChooser(directory.path("site.klx"));
    command(wxID_SAVE);
    pumpEvents();
    EXPECT_FALSE(frame->getSession().isModified());
    EXPECT_EQ(1, frame->getDeviceList()->GetFirstSelected());
    EXPECT_EQ("00:90:E8:00:00:02", frame->getWorkingDevice().getMac().toString());
    // Refreshing rebuilds the page from the working device; it stays enabled only if a device is
    // still being edited.
    frame->refreshCurrentPage();
    EXPECT_TRUE(notebook->GetCurrentPage()->IsEnabled()) << "the page still edits the device";
}

TEST_F(SessionCommandsTest, OpenOverAModifiedSessionAsksFirst) {
    const std::string other =
        saved(directory.path("other.klx"), {gateway("00:90:E8:00:00:07", "127.0.0.17")});
    const char* const question =
        "There are unsaved values. Do you wish to save before opening another file?";
    struct Case {
        const char* name;
        int answer;
        bool opened;
        bool savedFirst;
    } cases[] = {
        {"yes saves, then opens", wxID_YES, true, true},
        {"no discards and opens", wxID_NO, true, false},
        {"cancel keeps the session", wxID_CANCEL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeFrame();
        openFrame(LaunchOptions());
        chooserRequests.clear();
        loadSession({gateway("00:90:E8:00:00:01", "127.0.0.11")});
        frame->getSession().storeDevice(gateway("00:90:E8:00:00:02", "127.0.0.12"));
        // The file name includes the answer's id, so no case can find a file written by another.
        const std::string kept =
            directory.path(std::string("kept-") + std::to_string(c.answer) + ".klx");
        // Answers are queued in the order the window asks: first the save destination after Yes,
        // then the file to open. Cancel queues none.
        if (c.savedFirst) answerChooser(kept);
        if (c.answer != wxID_CANCEL) answerChooser(other);
        int result = wxID_OK;
        wxTEST_DIALOG(result = frame->doOpen(), ExpectMessage(c.answer, "Confirm", question));
        EXPECT_EQ(c.opened ? wxID_OK : wxID_CANCEL, result);
        if (c.opened) {
            EXPECT_EQ(1u, frame->getSession().deviceCount());
            EXPECT_FALSE(frame->getSession().isModified());
            EXPECT_EQ(other, frame->getSessionPath());
        } else {
            EXPECT_EQ(2u, frame->getSession().deviceCount());
            EXPECT_TRUE(frame->getSession().isModified());
            // After Cancel neither chooser may appear, not even the one for the file to open.
            EXPECT_TRUE(chooserRequests.empty()) << "nothing asked after Cancel";
        }
        KelmotSettings reread;
        // The kept file exists only when Yes saved first. For No and Cancel the load must fail.
        EXPECT_EQ(c.savedFirst, SessionFile::load(kept, reread));
        if (c.savedFirst) {
            EXPECT_EQ(2u, reread.deviceCount());
        }
    }
}

// The title shows the file name, a "*" prefix while there are unsaved values, and the base title
// after " - ".
TEST_F(SessionCommandsTest, TheTitleNamesTheFileAndMarksUnsavedValues) {
    const std::string base = KelmotTopFrame::BaseTitle;
    pumpEvents();
    EXPECT_EQ(base, frame->GetTitle());
    const std::string path =
        saved(directory.path("site.klx"), {gateway("00:90:E8:00:00:01", "127.0.0.11")});
    answerChooser(path);
    ASSERT_EQ(wxID_OK, frame->doOpen());
    pumpEvents();
    EXPECT_EQ("site.klx - " + base, frame->GetTitle());
    frame->getSession().storeDevice(gateway("00:90:E8:00:00:02", "127.0.0.12"));
    wxIdleEvent idle;
    // The "*" appears only after an idle event is handled, so one is sent straight to the frame
    // instead of waiting for the loop.
    frame->ProcessWindowEvent(idle);
    EXPECT_EQ("*site.klx - " + base, frame->GetTitle());
    // The name is typed without an extension, so the title shows renamed.klx, the completed name.
    answerChooser(directory.path("renamed"));
    ASSERT_EQ(wxID_OK, frame->doSaveAs());
    EXPECT_EQ("renamed.klx - " + base, frame->GetTitle());
}

TEST_F(SessionCommandsTest, ARecentFileReopensFromTheFileMenu) {
    // Set returns the config it replaces, which is deleted here. The file config in the test
    // folder keeps the recent-file list across the frame restart below.
    delete wxConfigBase::Set(
        new wxFileConfig("Kelmot", "Brackwell Technology Inc.", directory.path("Kelmot.conf")));
    closeFrame();
    openFrame(LaunchOptions());
    const std::string first =
        saved(directory.path("first.klx"), {gateway("00:90:E8:00:00:01", "127.0.0.11")});
    const std::string second =
        saved(directory.path("second.klx"), {gateway("00:90:E8:00:00:02", "127.0.0.12"),
                                             gateway("00:90:E8:00:00:03", "127.0.0.13")});
    for (const std::string& path : {first, second}) {
        answerChooser(path);
        ASSERT_EQ(wxID_OK, frame->doOpen());
    }
    // Each entry names the file first, then its folder, the same before and after a
    // restart.
    const std::string folder = directory.path();
    // The most recently opened file comes first, so second.klx is &1.
    const std::vector<std::string> labels{"&1 second.klx - " + folder, "&2 first.klx - " + folder};
    auto shownLabels = [this] {
        std::vector<std::string> shown;
        for (int id : {wxID_FILE1, wxID_FILE2})
            if (wxMenuItem* item = frame->GetMenuBar()->FindItem(id))
                shown.push_back(item->GetItemLabel().utf8_string());
        return shown;
    };
    EXPECT_EQ(labels, shownLabels());
    // The list outlives the window: a new one reads it back from the settings store.
    closeFrame();
    openFrame(LaunchOptions());
    EXPECT_EQ(labels, shownLabels());
    wxFileHistory* history = frame->getFileHistory();
    ASSERT_EQ(2u, history->GetCount());
    EXPECT_EQ(second, history->GetHistoryFile(0).utf8_string());
    EXPECT_EQ(first, history->GetHistoryFile(1).utf8_string());

    // wxID_FILE2 is the second entry, first.klx, which holds a single device.
    command(wxID_FILE2);
    EXPECT_EQ(first, frame->getSessionPath());
    EXPECT_EQ(1u, frame->getSession().deviceCount());
    // The frame is closed before the config is removed, then reopened without one, so the frame
    // left for the fixture is not built on this test's config file.
    closeFrame();
    delete wxConfigBase::Set(nullptr);
    openFrame(LaunchOptions());
}

TEST_F(SessionCommandsTest, LookingAtEveryPageLeavesTheSessionUnmodified) {
    LaunchOptions everything;
    // Raises the feature level before the frame is reopened, so the notebook is built with that
    // level.
    everything.featureLevel = 3;
    closeFrame();
    openFrame(everything);
    // No eth0 record and no page data: each page fills itself with defaults.
    loadSession({gateway("00:90:E8:00:00:01", "127.0.0.11")});
    // Snapshot of the session before any page is looked at.
    const KelmotSettings before = frame->getSession();
    selectRow(0);
    wxNotebook* notebook = frame->getNotebook();
    for (std::size_t page = 0; page < notebook->GetPageCount(); ++page) {
        SCOPED_TRACE(notebook->GetPageText(page).utf8_string());
        notebook->SetSelection(page);
        pumpEvents();
        // Commits the selected device's page values into the session. The defaults each page
        // filled in must count as no edit: the session stays equal to the snapshot and unmodified.
        frame->getDeviceList()->commitSelection();
        EXPECT_FALSE(frame->getSession().isModified());
        EXPECT_EQ(before, frame->getSession());
        // Selects row 0 again, so the next page is shown for the same device.
        selectRow(0);
    }
}
