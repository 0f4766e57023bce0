// The window at the size it opens with: every tab in view, every page and tool window
// showing each control whole with the longest values it takes, the splits and the size
// remembered from one run to the next.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "diagnostics/SystemStatusDialog.h"
#include "discovery/DeviceAddDialog.h"
#include "discovery/GwSearchDialog.h"
#include "model/CGDialTimes.h"
#include "model/CGModemAccounts.h"
#include "pages/ModAccountPanel.h"
#include "support/DeviceFixtures.h"
#include "support/Emulator.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// The screen the window must fit on without clipping.
constexpr int ScreenWidth = 1366;
constexpr int ScreenHeight = 768;

// Ordinary text of `length` characters: what a long modem login or AT command looks like.
std::string ordinaryText(std::size_t length) {
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    while (text.size() < length)
        text += letters[text.size() % letters.size()];
    return text;
}

// A gateway whose pages hold the longest values they take: every modem field full, a
// dial window ending at the last minute.
Device fullGateway() {
    Device device = configuredGateway("00:90:E8:00:00:01", "127.0.0.11");
    CGModemAccounts accounts;
    for (std::uint32_t n = 0; n < 4; ++n) {
        ModemAccount account;
        account.accountNum = n;
        account.accountType = n == 0;
        account.advanced = true;
        account.modemAPN = ordinaryText(32);
        account.modemNumber = std::string(32, '8');
        account.modemUsername = ordinaryText(32);
        account.modemPassword = ordinaryText(32);
        account.custATCmd = ordinaryText(ModAccountPanel::CustomChars);
        account.custATResponse = ordinaryText(ModAccountPanel::CustomChars);
        account.custUnamePrompt = ordinaryText(ModAccountPanel::CustomChars);
        account.custPasswordPrompt = ordinaryText(ModAccountPanel::CustomChars);
        accounts.setAccount(account);
    }
    device.setModemAccounts(accounts);
    CGDialTimes dialTimes;
    DialInterval interval;
    interval.set(23 * 60 + 59, 1440);
    dialTimes.addInterval(interval);
    device.setDialTimes(dialTimes);
    return device;
}

wxRect screenRect(wxWindow* window) {
    return wxRect(window->GetScreenPosition(), window->GetSize());
}

bool shownOnScreen(wxWindow* window) {
    for (wxWindow* w = window; w; w = w->GetParent()) {
        if (!w->IsShown()) return false;
        if (w->IsTopLevel()) break;
    }
    return true;
}

// Every shown control below `area` at least its best size, inside `area`'s visible part,
// and every one-line text field wide enough for the text it holds; the name of each
// control that is not.
void collectClipped(wxWindow* area, wxWindow* window, std::vector<std::string>& clipped) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel() || !shownOnScreen(child)) continue;
        const std::string name = wxString(child->GetClassInfo()->GetClassName()).utf8_string() +
                                 " \"" + child->GetLabel().utf8_string() + "\"";
        const wxSize size = child->GetSize();
        const wxSize wanted = child->GetEffectiveMinSize();
        if (size.x < wanted.x || size.y < wanted.y)
            clipped.push_back(name + " is " + std::to_string(size.x) + "x" +
                              std::to_string(size.y) + ", needs " + std::to_string(wanted.x) + "x" +
                              std::to_string(wanted.y));
        const wxRect visible(area->GetScreenPosition() + area->GetClientAreaOrigin(),
                             area->GetClientSize());
        if (!visible.Contains(screenRect(child))) clipped.push_back(name + " is cut by the edge");
        if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && !text->IsMultiLine()) {
            const int needed = text->GetSizeFromTextSize(text->GetTextExtent(text->GetValue())).x;
            if (size.x < needed)
                clipped.push_back(name + " holding \"" + text->GetValue().utf8_string() + "\" is " +
                                  std::to_string(size.x) + " wide, needs " +
                                  std::to_string(needed));
        }
        if (auto* list = dynamic_cast<wxListCtrl*>(child); list && list->InReportView()) {
            for (int column = 0; column < list->GetColumnCount(); ++column) {
                wxListItem heading;
                heading.SetMask(wxLIST_MASK_TEXT);
                list->GetColumn(column, heading);
                const int needed = list->GetTextExtent(heading.GetText()).x + 12;
                if (list->GetColumnWidth(column) < needed)
                    clipped.push_back(name + " column \"" + heading.GetText().utf8_string() +
                                      "\" is " + std::to_string(list->GetColumnWidth(column)) +
                                      " wide, needs " + std::to_string(needed));
            }
        }
        if (!dynamic_cast<wxListCtrl*>(child)) collectClipped(area, child, clipped);
    }
}

std::vector<std::string> clippedControls(wxWindow* area) {
    std::vector<std::string> clipped;
    if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(area)) {
        const wxSize virtualSize = scrolled->GetVirtualSize();
        const wxSize client = scrolled->GetClientSize();
        if (virtualSize.x > client.x || virtualSize.y > client.y)
            clipped.push_back("the page scrolls: " + std::to_string(virtualSize.x) + "x" +
                              std::to_string(virtualSize.y) + " in " + std::to_string(client.x) +
                              "x" + std::to_string(client.y));
    }
    collectClipped(area, area, clipped);
    return clipped;
}

// The tabs the user can click: a point of the tab strip that hits each.
std::vector<std::string> hiddenTabs(wxNotebook* notebook) {
    std::vector<bool> seen(notebook->GetPageCount(), false);
    const wxSize size = notebook->GetSize();
    const int stripHeight = notebook->GetCharHeight() * 3;
    for (int y = 1; y < stripHeight; y += 2)
        for (int x = 1; x < size.x - 1; x += 2) {
            const int hit = notebook->HitTest(wxPoint(x, y));
            if (hit >= 0 && static_cast<std::size_t>(hit) < seen.size()) seen[hit] = true;
        }
    std::vector<std::string> hidden;
    for (std::size_t n = 0; n < seen.size(); ++n)
        if (!seen[n]) hidden.push_back(notebook->GetPageText(n).utf8_string());
    return hidden;
}

class LayoutTest : public FrameFixture {
protected:
    void SetUp() override {}

    void openAtDefaultSize() {
        LaunchOptions options;
        options.featureLevel = 3;
        openFrame(options, wxDefaultSize);
        loadSession({fullGateway()});
        selectRow(0);
    }

    wxNotebook* notebook() {
        return dynamic_cast<wxNotebook*>(frame->FindWindow(KelmotTopFrame::NotebookId));
    }
};

TEST_F(LayoutTest, TheDefaultSizeFitsTheScreenAndShowsEveryTabAndPageWhole) {
    openAtDefaultSize();
    const wxSize size = frame->GetSize();
    EXPECT_LE(size.x, ScreenWidth);
    EXPECT_LE(size.y, ScreenHeight);
    const wxRect screen = wxDisplay(0u).GetClientArea();
    EXPECT_TRUE(screen.Contains(frame->GetRect()));

    wxNotebook* book = notebook();
    ASSERT_NE(nullptr, book);
    EXPECT_EQ(6u, book->GetPageCount());
    EXPECT_EQ(std::vector<std::string>{}, hiddenTabs(book));
    for (std::size_t n = 0; n < book->GetPageCount(); ++n) {
        book->SetSelection(n);
        pumpEvents();
        SCOPED_TRACE(book->GetPageText(n).utf8_string());
        EXPECT_EQ(std::vector<std::string>{}, clippedControls(book->GetPage(n)));
    }
    EXPECT_EQ(std::vector<std::string>{}, clippedControls(frame->getDeviceList()->GetParent()));
}

TEST_F(LayoutTest, TheNarrowOldSizeIsCaughtHidingTabs) {
    // The check above must be able to fail: at 600 x 450 tabs hide behind arrows.
    LaunchOptions options;
    options.featureLevel = 3;
    openFrame(options, wxSize(600, 450));
    EXPECT_NE(std::vector<std::string>{}, hiddenTabs(notebook()));
}

TEST_F(LayoutTest, TheStatusBoxShowsAWholeNetworkDetailsReport) {
    e2e::Emulator emulator({"--gateways", "1", "--config-port", "0", "--discovery-port", "0",
                            "--base-address", "127.0.5.1"});
    ASSERT_TRUE(emulator.ok()) << emulator.errors();
    LaunchOptions options;
    options.gatewayPort = static_cast<std::uint16_t>(emulator.service("config").port);
    openFrame(options, wxDefaultSize);
    loadSession({gateway("00:90:E8:00:00:01", "127.0.5.1")});
    selectRow(0);
    wxTextCtrl* text = frame->getLogText();
    ASSERT_NE(nullptr, text);
    text->Clear();
    frame->doNetworkDetails();
    pumpEvents();
    const wxString report = text->GetValue();
    ASSERT_TRUE(report.Contains("MAC Addr:")) << report;
    ASSERT_TRUE(report.Contains("ppp0")) << report;
    // Neither the first line scrolled away nor the last one below the box.
    // The report ends with a line break; its last character is what must show.
    long end = text->GetLastPosition();
    while (end > 0 && wxString(text->GetRange(end - 1, end)).Trim().empty())
        --end;
    const wxPoint last = text->PositionToCoords(end - 1);
    const long start = report.Find("Got an OK status");
    EXPECT_GE(text->PositionToCoords(start).y, 0) << report;
    EXPECT_LE(last.y + text->GetCharHeight(), text->GetClientSize().y)
        << last.y << " in " << text->GetClientSize().y << "\n"
        << report;
}

TEST_F(LayoutTest, ToolWindowsShowTheirLongestValuesWhole) {
    openAtDefaultSize();
    {
        DeviceAddDialog dialog(frame, wxID_ANY, "Add Device");
        wxTextCtrl* mac = nullptr;
        for (wxWindow* child : dialog.GetChildren())
            if (auto* text = dynamic_cast<wxTextCtrl*>(child)) mac = text; // after the address
        ASSERT_NE(nullptr, mac);
        mac->ChangeValue("DD:DD:DD:DD:DD:DD");
        dialog.Show();
        pumpEvents();
        EXPECT_EQ(std::vector<std::string>{}, clippedControls(&dialog));
    }
    {
        // A site's gateways show at a glance, not two and a half of them.
        GwSearchDialog dialog(frame, wxID_ANY, "Searching");
        auto* list = dynamic_cast<wxListBox*>(dialog.FindWindowByName("listBox", &dialog));
        ASSERT_NE(nullptr, list);
        for (int n = 0; n < 12; ++n)
            list->Append(wxString::Format("DA7110  00:90:E8:00:00:%02d  127.0.0.%d", n, n + 11));
        dialog.Show();
        pumpEvents();
        EXPECT_GE(list->GetCountPerPage(), 8);
        EXPECT_EQ(std::vector<std::string>{}, clippedControls(&dialog));
        dialog.Hide();
    }
}

TEST_F(LayoutTest, TheSizeAndTheSplitsAreRememberedForTheNextRun) {
    auto* store = new wxFileConfig("kelmot-test", "", directory.path("layout.conf"), "",
                                   wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase* before = wxConfigBase::Set(store);
    openAtDefaultSize();
    auto* statusSplit = dynamic_cast<wxSplitterWindow*>(frame->FindWindowByName("status_splitter"));
    auto* listSplit = dynamic_cast<wxSplitterWindow*>(frame->FindWindowByName("list_splitter"));
    ASSERT_TRUE(statusSplit && listSplit);
    frame->SetSize(wxRect(40, 30, 1100, 700));
    pumpEvents();
    listSplit->SetSashPosition(480);
    statusSplit->SetSashPosition(400);
    pumpEvents();
    const int statusPane = statusSplit->GetSize().y - statusSplit->GetSashPosition();
    frame->getSession().clearModified();
    frame->Close();
    frame = nullptr;
    pumpEvents();

    openAtDefaultSize();
    statusSplit = dynamic_cast<wxSplitterWindow*>(frame->FindWindowByName("status_splitter"));
    listSplit = dynamic_cast<wxSplitterWindow*>(frame->FindWindowByName("list_splitter"));
    EXPECT_EQ(wxSize(1100, 700), frame->GetSize());
    EXPECT_EQ(480, listSplit->GetSashPosition());
    EXPECT_EQ(statusPane, statusSplit->GetSize().y - statusSplit->GetSashPosition());
    closeFrame();
    delete wxConfigBase::Set(before);
}

} // namespace
