// The main window: menus and tabs at each feature level, the close handler, the log
// chain into the Status box and "kelmot.log", resources and the tool windows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/html/helpctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "app/ProgramIcon.h"
#include "discovery/AboutDialog.h"
#include "support/DeviceFixtures.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// One expected menu entry: the label with its mnemonic, the status-bar help and the command id; a
// separator is matched by a "-" label alone.
struct Item {
    const char* label; // "-" for a separator
    const char* help;
    int id;
};
using Menu = std::vector<Item>;

// The menu bar at the default feature level, menus and items in display order, with ids given by
// number.
std::vector<std::pair<std::string, Menu>> productMenus() {
    return {
        {"&File",
         {{"&Open...", "Open a saved session", 5000},
          {"&Save...", "Save all current devices", 5003},
          {"Save &Current...", "Save only the currently selected device", 5004},
          {"&Export Device List...", "Write the device list to a CSV file", 6018},
          {"-", "", 0},
          {"&Recent Files", "Open a session file used lately", 6019},
          {"-", "", 0},
          {"&Exit", "Exit the program", 5006}}},
        {"&Edit",
         {{"&Add Device", "Manually add a device", 6011},
          {"&Delete Device", "Delete the selected device", 6012}}},
        {"&Tools",
         {{"&Test Communication", "Test network communication with Brackwell", 6008},
          {"&Test Network Info", "Check network config info to for validity", 6014}}},
        {"&Diagnostics",
         {{"&Debug Messages", "Display debug messages broadcast by communication gateways", 6007},
          {"-", "", 0},
          {"&Network Details", "Get detailed network information", 6010},
          {"&System Details", "Low level system status", 6015},
          {"&Reboot Gateway", "Reboot the selected gateway", 6009}}},
        {"&About",
         {{"&About", "Show program details", wxID_ABOUT},
          {"&Help", "Show help documentation", wxID_HELP}}},
    };
}

// The count checks use ASSERT, so a bar or menu of the wrong size ends this helper before the
// indexing of expected could run out of range.
void expectMenus(wxMenuBar* bar, const std::vector<std::pair<std::string, Menu>>& expected) {
    ASSERT_EQ(expected.size(), bar->GetMenuCount());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(expected[m].first);
        EXPECT_EQ(expected[m].first, bar->GetMenuLabel(m).utf8_string());
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        ASSERT_EQ(expected[m].second.size(), items.size());
        std::size_t n = 0;
        // n walks the expected items in step with the menu's own list; the size check above keeps
        // it in bounds.
        for (const wxMenuItem* item : items) {
            const Item& want = expected[m].second[n++];
            SCOPED_TRACE(want.label);
            // A separator is checked only for being one; its help and id are not compared.
            if (std::string(want.label) == "-") {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(want.label, item->GetItemLabel().utf8_string());
            EXPECT_EQ(want.help, item->GetHelp().utf8_string());
            EXPECT_EQ(want.id, item->GetId());
        }
    }
}

// Collects the notebook's page titles in tab order.
std::vector<std::string> tabs(wxNotebook* notebook) {
    std::vector<std::string> titles;
    for (std::size_t n = 0; n < notebook->GetPageCount(); ++n)
        titles.push_back(notebook->GetPageText(n).utf8_string());
    return titles;
}

} // namespace

using FrameTest = FrameFixture;

// The fixture's frame is at the default feature level with no session loaded.
TEST_F(FrameTest, ShowsTheProductsMenusTabsAndStatusLine) {
    EXPECT_EQ("kelmot - Brackwell Technologies Inc.", frame->GetTitle().utf8_string());
    EXPECT_EQ("frame", frame->GetName().utf8_string());
    expectMenus(frame->GetMenuBar(), productMenus());
    EXPECT_EQ((std::vector<std::string>{"Info", "Network", "Connection Sharing", "Applications",
                                        "Modem Accounts"}),
              tabs(frame->getNotebook()));
    EXPECT_EQ(0, frame->getNotebook()->GetSelection());
    EXPECT_EQ(KelmotTopFrame::NotebookId, frame->getNotebook()->GetId());
    EXPECT_EQ(KelmotTopFrame::DeviceListId, frame->getDeviceList()->GetId());
    auto* search = dynamic_cast<wxButton*>(frame->FindWindow(KelmotTopFrame::SearchButtonId));
    ASSERT_NE(nullptr, search);
    EXPECT_EQ("Search For Gateways", search->GetLabel().utf8_string());
    // The status bar has a single field, and it shows the version.
    EXPECT_EQ("kelmot Version 1.1.0", frame->GetStatusBar()->GetStatusText(0).utf8_string());
    EXPECT_EQ("status_line", frame->GetStatusBar()->GetName().utf8_string());
    EXPECT_EQ(1, frame->GetStatusBar()->GetFieldsCount());
    // The device list may be wider than DeviceList::Width but never narrower.
    EXPECT_LE(DeviceList::Width, frame->getDeviceList()->GetSize().GetWidth());
}

TEST_F(FrameTest, HigherFeatureLevelsAddTheirPagesAndItems) {
    struct Case {
        int level;
        // Level 1 adds nothing; levels 2 and 3 add the Dial Times tab, Edit Settings and Update
        // System; only level 3 adds Play Gateway.
        bool dialTimes, editSettings, updateSystem, playGateway;
    } cases[] = {
        {1, false, false, false, false}, {2, true, true, true, false}, {3, true, true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Each case closes the current window and opens a new one at its own level.
        closeFrame();
        LaunchOptions options;
        options.featureLevel = c.level;
        openFrame(options);
        auto titles = tabs(frame->getNotebook());
        EXPECT_EQ(c.dialTimes ? 6u : 5u, titles.size());
        if (c.dialTimes) {
            EXPECT_EQ("Dial Times", titles.back());
        }
        wxMenuBar* bar = frame->GetMenuBar();
        EXPECT_EQ(c.editSettings, bar->FindItem(KelmotTopFrame::EditSettingsId) != nullptr);
        // Menu 1 is Edit, which grows from 2 to 4 items when Edit Settings is added.
        EXPECT_EQ(c.editSettings ? 4u : 2u, bar->GetMenu(1)->GetMenuItemCount());
        EXPECT_EQ(c.updateSystem, bar->FindItem(KelmotTopFrame::UpdateSystemId) != nullptr);
        EXPECT_EQ(c.playGateway, bar->FindItem(KelmotTopFrame::PlayGatewayId) != nullptr);
    }
    // The full Tools menu keeps the product's order with the extra items at the end.
    const wxMenuItemList& tools = frame->GetMenuBar()->GetMenu(2)->GetMenuItems();
    std::vector<std::string> labels;
    for (const wxMenuItem* item : tools)
        labels.push_back(item->GetItemLabel().utf8_string());
    EXPECT_EQ((std::vector<std::string>{"&Test Communication", "&Test Network Info",
                                        "&Play Gateway", "&Update System"}),
              labels);
    EXPECT_EQ("Pretend to be a gateway (TEST)",
              frame->GetMenuBar()->FindItem(KelmotTopFrame::PlayGatewayId)->GetHelp());
    EXPECT_EQ("Load firmware onto a blank gateway",
              frame->GetMenuBar()->FindItem(KelmotTopFrame::UpdateSystemId)->GetHelp());
    EXPECT_EQ("Edit Kelmot settings",
              frame->GetMenuBar()->FindItem(KelmotTopFrame::EditSettingsId)->GetHelp());
}

TEST_F(FrameTest, ClosingAnUnmodifiedSessionClosesAtOnce) {
    // One device is loaded and selected, and nothing is edited.
    loadSession({gateway("00:90:E8:00:00:01")});
    selectRow(0);
    command(wxID_EXIT); // the catch-all hook fails the test if anything asks
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(frame))
        << "Exit goes through the close handler and closes";
}

TEST_F(FrameTest, ClosingAModifiedSessionAsksWhetherToSave) {
    struct Case {
        const char* name;
        int answer;
        std::optional<std::string> chosen; // file chooser of Yes; unset: not asked
        bool askChooser;
        bool closes;
    } cases[] = {
        {"yes, then cancel the chooser", wxID_YES, std::nullopt, true, false},
        {"yes and save", wxID_YES, std::string("closing.klx"), true, true},
        {"no", wxID_NO, std::nullopt, false, true},
        {"cancel", wxID_CANCEL, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new window and a newly loaded session of two devices, with the
        // second one selected.
        closeFrame();
        openFrame(LaunchOptions());
        loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02")});
        selectRow(1);
        // A page edit of the selected device is what makes the session modified.
        CGNetworkSettings network = frame->getWorkingDevice().getNetworkSettings();
        // An interface whose only set field is deviceType "eth" is set on the selected device's
        // network settings.
        NetworkSetting eth;
        eth.deviceType = "eth";
        network.setInterface(eth);
        frame->getWorkingDevice().setNetworkSettings(network);
        // The chooser is answered only when Yes is given; an unset path stands for the cancelled
        // chooser of the first case.
        if (c.askChooser)
            answerChooser(c.chosen ? std::optional<std::string>(directory.path(*c.chosen))
                                   : std::nullopt);
        bool closed = false;
        // Close returns whether the window went on to close; the box must be the Confirm question,
        // answered with the case's button.
        wxTEST_DIALOG(closed = frame->Close(),
                      ExpectMessage(c.answer, "Confirm",
                                    "There are unsaved values. Do you wish to save before "
                                    "exiting?"));
        EXPECT_EQ(c.closes, closed);
        if (!c.closes) {
            // A window that stays open keeps the session marked modified.
            EXPECT_TRUE(frame->getSession().isModified());
        }
        if (c.chosen) {
            // The saved file holds the selected device, row 1, which has MAC 00:90:E8:00:00:02.
            EXPECT_NE(std::string::npos, directory.read(*c.chosen).find("00:90:E8:00:00:02"));
        }
    }
}

TEST_F(FrameTest, LogLinesReachTheStatusBoxAndTheLogFile) {
    // The error line below gets an "Error: " prefix in both places, and its format arguments are
    // filled in.
    wxLogMessage("Syncing current device");
    wxLogError("Reboot attempt failed with error %i:%s", 4, "Timout expired");
    const std::string box = frame->getLogText()->GetValue().utf8_string();
    const std::string file = directory.read("kelmot.log");
    for (const std::string& text : {box, file}) {
        EXPECT_NE(std::string::npos, text.find("Syncing current device")) << text;
        EXPECT_NE(std::string::npos,
                  text.find("Error: Reboot attempt failed with error 4:Timout expired"))
            << text;
    }
}

// Clearing the box first lets the count below see only these six messages.
TEST_F(FrameTest, MessagesEndingInALineBreakLeaveNoBlankLines) {
    frame->getLogText()->Clear();
    wxLogMessage("Syncing current device");
    wxLogMessage("Added a new Device (%s)\n", "00:90:E8:00:00:01");
    wxLogMessage("Added a new Device (%s)\n", "00:90:E8:00:00:02");
    wxLogMessage("Updating existing Device (%s)\n", "00:90:E8:00:00:01");
    wxLogMessage("    MAC Addr:  %s\n", "00:90:E8:00:00:01");
    wxLogMessage("last");
    const std::string box = frame->getLogText()->GetValue().utf8_string();
    const std::string file = directory.read("kelmot.log");
    for (const std::string& text : {box, file}) {
        EXPECT_NE(std::string::npos, text.find("Added a new Device (00:90:E8:00:00:02)")) << text;
        EXPECT_EQ(std::string::npos, text.find("\n\n")) << text;
        // Neither the box nor the file may start with a line break.
        EXPECT_NE('\n', text.front()) << text;
    }
    // Six messages give six line breaks, one per line; the trailing "\n" on four of them adds
    // none.
    EXPECT_EQ(6, std::count(box.begin(), box.end(), '\n')) << box;
}

TEST_F(FrameTest, RebootAsksWithNoAsTheDefault) {
    loadSession({gateway("00:90:E8:00:00:01", "127.0.0.11")});
    selectRow(0);
    LogCapture log;
    wxTEST_DIALOG(command(KelmotTopFrame::RebootGatewayId),
                  ExpectDialog<wxMessageDialog>([](wxMessageDialog* box) {
                      EXPECT_EQ("Reboot the gateway at 127.0.0.11?",
                                box->GetMessage().utf8_string());
                      // The box must carry wxNO_DEFAULT, so that pressing Enter chooses No.
                      EXPECT_TRUE(box->GetMessageDialogStyle() & wxNO_DEFAULT)
                          << "Enter on the question must not reboot";
                      return wxID_NO;
                  }));
    // Answering No sends no reboot, so the rebooting line never appears.
    EXPECT_FALSE(log.contains("Device is rebooting"));
}

TEST_F(FrameTest, TheLogFileIsAppendedToAndAnUnwritableOneIsNoObstacle) {
    closeFrame();
    // The file is seeded before the window opens, so opening must append to it and not truncate
    // it.
    directory.write("kelmot.log", "earlier run\n");
    openFrame(LaunchOptions());
    wxLogMessage("this run");
    // The earlier run's line is still at offset 0, with this run's line after it.
    EXPECT_EQ(0u, directory.read("kelmot.log").find("earlier run\n"));
    EXPECT_NE(std::string::npos, directory.read("kelmot.log").find("this run"));

    closeFrame();
    // A directory in the way of the log file stands for one that cannot be written (the
    // tests may run as root, whom permissions do not stop).
    std::filesystem::remove(directory.path("kelmot.log"));
    std::filesystem::create_directory(directory.path("kelmot.log"));
    openFrame(LaunchOptions());
    wxLogMessage("only in the box");
    // The window still opens, and the line reaches the Status box.
    EXPECT_NE(std::string::npos, frame->getLogText()->GetValue().find("only in the box"));
}

namespace {

// Records the About box's line that says where the log is.
ExpectDialog<AboutDialog> aboutLogLine(std::string& line) {
    // The lambda keeps a reference to the caller's string; only a static text containing "Log
    // file:" is recorded, and the box is closed with OK.
    return ExpectDialog<AboutDialog>([&line](AboutDialog* about) {
        for (wxWindow* child : about->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child))
                if (text->GetLabel().Contains("Log file:")) line = text->GetLabel().utf8_string();
        return wxID_OK;
    });
}

} // namespace

TEST_F(FrameTest, ALogTheWorkingDirectoryCannotTakeGoesToTheUsersStateFolder) {
    // The path is made canonical because getLogPath is compared with it as a full, resolved path.
    const std::string here = std::filesystem::canonical(directory.path()).string();
    EXPECT_EQ(here + "/kelmot.log", frame->getLogPath());
    std::string line;
    wxTEST_DIALOG(command(wxID_ABOUT), aboutLogLine(line));
    // The About line starts with a line break, then gives the log's full path.
    EXPECT_EQ("\nLog file: " + here + "/kelmot.log", line);

    closeFrame();
    // XDG_STATE_HOME is saved here and set back at the end of the test.
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string previous = saved ? saved : "";
    setenv("XDG_STATE_HOME", (here + "/state").c_str(), 1);
    std::filesystem::remove(directory.path("kelmot.log"));
    // A directory named kelmot.log blocks the working directory, so the log moves to
    // XDG_STATE_HOME/kelmot.
    std::filesystem::create_directory(directory.path("kelmot.log"));
    openFrame(LaunchOptions());
    wxLogMessage("kept in the state folder");
    const std::string kept = here + "/state/kelmot/kelmot.log";
    EXPECT_EQ(kept, frame->getLogPath());
    EXPECT_NE(std::string::npos,
              directory.read("state/kelmot/kelmot.log").find("kept in the state folder"));
    EXPECT_NE(std::string::npos, frame->getLogText()->GetValue().find("kept in the state folder"));
    wxTEST_DIALOG(command(wxID_ABOUT), aboutLogLine(line));
    EXPECT_EQ("\nLog file: " + kept, line);

    // Nowhere to keep it: the Status box alone, and the About box says so.
    closeFrame();
    std::filesystem::remove_all(directory.path("state"));
    // Here the state folder's kelmot.log is a directory as well, so neither place can hold the
    // log.
    std::filesystem::create_directories(directory.path("state/kelmot/kelmot.log"));
    openFrame(LaunchOptions());
    wxLogMessage("only in the box");
    // When no file is kept, getLogPath is empty.
    EXPECT_EQ("", frame->getLogPath());
    EXPECT_NE(std::string::npos, frame->getLogText()->GetValue().find("only in the box"));
    wxTEST_DIALOG(command(wxID_ABOUT), aboutLogLine(line));
    EXPECT_EQ("\nLog file: none kept (the Status box only)", line);
    setenv("XDG_STATE_HOME", previous.c_str(), 1);
}

TEST_F(FrameTest, IconAndHelpBookAreFoundAndTheBookCoversEveryCommand) {
    // Every size a desktop asks for, drawn from the icon's source.
    ASSERT_EQ(ProgramIcon::sizes().size(), frame->GetIcons().GetIconCount());
    EXPECT_TRUE(frame->GetIcons().GetIcon(wxSize(64, 64), wxIconBundle::FALLBACK_NONE).IsOk());
    ASSERT_TRUE(frame->ensureHelpBook());

    closeFrame();
    // Level 3 puts every command on the menus, so each one needs a help topic.
    LaunchOptions everything;
    everything.featureLevel = 3;
    openFrame(everything);
    ASSERT_TRUE(frame->ensureHelpBook());
    std::vector<std::string> topics;
    const wxHtmlHelpDataItems& contents =
        frame->getHelpController()->GetHelpData()->GetContentsArray();
    for (std::size_t n = 0; n < contents.size(); ++n)
        topics.push_back(contents[n].name.utf8_string());
    wxMenuBar* bar = frame->GetMenuBar();
    for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) {
        for (const wxMenuItem* item : bar->GetMenu(m)->GetMenuItems()) {
            if (item->IsSeparator()) continue;
            // GetItemLabelText drops the mnemonic, and "..." is cut off, so "&Open..." must match
            // a topic named "Open".
            wxString name = item->GetItemLabelText();
            name.Replace("...", "");
            EXPECT_NE(topics.end(), std::find(topics.begin(), topics.end(), name.utf8_string()))
                << "no help topic for " << name;
        }
    }
}

TEST_F(FrameTest, ResourcesInTheWorkingDirectoryComeFirst) {
    closeFrame();
    std::filesystem::create_directory(directory.path("GFX"));
    // ImageMagick's convert draws a single 32 by 32 red icon; the test stops if the command is
    // missing or fails.
    ASSERT_EQ(0,
              std::system(
                  ("convert -size 32x32 xc:red " + directory.path("GFX/bkt_logo64.ico")).c_str()));
    openFrame(LaunchOptions());
    // The icon file in the working directory's GFX folder takes the place of the built-in sizes,
    // leaving one 32 pixel icon.
    ASSERT_EQ(1u, frame->GetIcons().GetIconCount());
    EXPECT_EQ(32, frame->GetIcons().GetIconByIndex(0).GetWidth());
}

TEST_F(FrameTest, AboutShowsTheVersion) {
    wxTEST_DIALOG(command(wxID_ABOUT), ExpectDialog<AboutDialog>([](AboutDialog* about) {
                      // Both the dialog title and one of its static texts carry the version.
                      EXPECT_EQ("kelmot Version 1.1.0", about->GetTitle().utf8_string());
                      bool versionShown = false;
                      for (wxWindow* child : about->GetChildren())
                          if (auto* text = dynamic_cast<wxStaticText*>(child))
                              versionShown |= text->GetLabel() == "Version 1.1.0";
                      EXPECT_TRUE(versionShown);
                      return wxID_OK;
                  }));
}

namespace {

// The tool windows a menu command opens, by their titles.
struct ToolWindow {
    int id;
    const char* title;
};
// Play Gateway and Update System are listed even though the default level leaves them off the
// menus; their commands are bound anyway.
const ToolWindow toolWindows[] = {{KelmotTopFrame::DebugMessagesId, "BKTListen"},
                                  {KelmotTopFrame::TestCommunicationId, "Test Server Connectivity"},
                                  {KelmotTopFrame::TestNetworkInfoId, "Check Network Settings"},
                                  {KelmotTopFrame::PlayGatewayId, "Play Gateway"},
                                  {KelmotTopFrame::UpdateSystemId, "System Update"}};

} // namespace

TEST_F(FrameTest, ToolWindowsStartHiddenAndShowModeless) {
    // Finds a top-level child of the frame by its label, or null.
    auto find = [this](const char* title) -> wxWindow* {
        for (wxWindow* child : frame->GetChildren())
            if (child->IsTopLevel() && child->GetLabel() == title) return child;
        return nullptr;
    };
    // Gateway Status exists from the start and stays hidden; no command in this list opens it.
    ASSERT_NE(nullptr, find("Gateway Status"));
    EXPECT_FALSE(find("Gateway Status")->IsShown());
    for (const ToolWindow& c : toolWindows) {
        SCOPED_TRACE(c.title);
        wxWindow* tool = find(c.title);
        ASSERT_NE(nullptr, tool);
        EXPECT_FALSE(tool->IsShown());
        command(c.id); // bound even where the menu item is left out
        EXPECT_TRUE(tool->IsShown());
        // Shown modeless, each command returns at once and the window stays open beside the frame.
        EXPECT_FALSE(static_cast<wxDialog*>(tool)->IsModal());
    }
}

// The window shows before the parts its first view hides. A command that needs one of them
// works before the window ever went idle; the first idle brings the rest; a window that
// takes its default size from the pages has them before it shows.
class StartupTest : public FrameFixture {
protected:
    // No frame is opened for these tests; each one builds its own through construct().
    void SetUp() override {}
    void TearDown() override {
        closeFrame();
        // wxConfigBase::Set returns the store set before it, which is deleted here.
        delete wxConfigBase::Set(nullptr);
    }
    /// Builds the window at feature level 3 over a store of the test's own, as at start-up:
    /// not shown, no event handled yet.
    void construct(bool sizeRemembered) {
        auto* store = new wxFileConfig("Kelmot", wxEmptyString, directory.path("Kelmot.conf"),
                                       wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
        // The old store is deleted as the new one is set, and DeleteAll clears anything left by an
        // earlier case or run.
        delete wxConfigBase::Set(store);
        store->DeleteAll();
        if (sizeRemembered) {
            // These four keys make a remembered position and a 900 by 700 size.
            store->Write("/Window/X", 0L);
            store->Write("/Window/Y", 0L);
            store->Write("/Window/Width", 900L);
            store->Write("/Window/Height", 700L);
        }
        LaunchOptions options;
        options.featureLevel = 3;
        options.debugPort = 0;
        options.searchAddress = "127.0.0.1";
        // Built directly and never shown, so no event, and no idle event, has been handled yet.
        frame = new KelmotTopFrame(nullptr, wxID_ANY, "kelmot - Brackwell Technologies Inc.",
                                   wxDefaultPosition, wxDefaultSize, options);
    }
    std::vector<std::string> tabs() const {
        std::vector<std::string> titles;
        for (std::size_t n = 0; n < frame->getNotebook()->GetPageCount(); ++n)
            titles.push_back(frame->getNotebook()->GetPageText(n).utf8_string());
        return titles;
    }
    const std::vector<std::string> allTabs = {
        "Info", "Network", "Connection Sharing", "Applications", "Modem Accounts", "Dial Times"};
};

TEST_F(StartupTest, EveryToolWindowOpensBeforeTheWindowFirstWentIdle) {
    std::vector<ToolWindow> cases(std::begin(toolWindows), std::end(toolWindows));
    // Edit Settings exists at level 3, so its window is checked too.
    cases.push_back({KelmotTopFrame::EditSettingsId, "Settings"});
    for (const ToolWindow& c : cases) {
        SCOPED_TRACE(c.title);
        // A remembered size means only the Info page exists when the command runs.
        construct(true);
        command(c.id);
        wxWindow* shown = nullptr;
        for (wxWindow* child : frame->GetChildren())
            if (child->IsTopLevel() && child->GetLabel() == c.title) shown = child;
        ASSERT_NE(nullptr, shown);
        EXPECT_TRUE(shown->IsShown());
        // Each case closes its window; the next construct() sets up a fresh store.
        closeFrame();
    }
}

TEST_F(StartupTest, TheHiddenPagesFollowOnTheFirstIdleUnlessTheSizeIsTheirs) {
    construct(true);
    // With a remembered size, only the Info page is built before the window is shown.
    EXPECT_EQ(std::vector<std::string>{"Info"}, tabs()) << "a remembered size needs no pages";
    frame->Show();
    // Showing the window and handling its pending events brings the first idle, which adds the
    // other five pages.
    pumpEvents();
    EXPECT_EQ(allTabs, tabs());
    EXPECT_EQ(0, frame->getNotebook()->GetSelection()) << "the Info page stays in front";
    // The remembered size wins over the size that the pages would ask for.
    EXPECT_EQ(wxSize(900, 700), frame->GetSize());
    closeFrame();

    construct(false);
    // With no remembered size, the window needs the pages to work out its size, so they are all
    // built at construction.
    EXPECT_EQ(allTabs, tabs()) << "the default size is the pages' own";
}
