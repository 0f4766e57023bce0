// The window at the size it opens with: every tab in view, every page and tool window
// showing each control whole with the longest values it takes, the splits and the size
// remembered from one run to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "diagnostics/PlayGatewayPanel.h"
#include "diagnostics/SystemStatusDialog.h"
#include "discovery/DeviceAddDialog.h"
#include "discovery/GwSearchDialog.h"
#include "discovery/IPEntry.h"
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

// How much larger the desktop draws text than at 100 % (GDK_DPI_SCALE, as a desktop set to
// 150 % sets it): the window then needs a correspondingly larger screen. GDK_SCALE, which
// doubles every pixel, leaves the sizes wx works in (logical pixels) as they are.
double textScale() {
    const char* scale = std::getenv("GDK_DPI_SCALE");
    const double value = scale ? std::atof(scale) : 1.0;
    return value > 0 ? value : 1.0;
}

// The screen the window must fit on without clipping.
const int ScreenWidth = static_cast<int>(1366 * textScale());
const int ScreenHeight = static_cast<int>(768 * textScale());
// What is left of its height for a window on a desktop: a 27-pixel panel and a 37-pixel
// title bar take their share.
const int DesktopHeight = ScreenHeight - static_cast<int>((27 + 37) * textScale());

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
    // GTK tells a static box's place on the screen below its label; where its parent put
    // it is where its frame is drawn.
    if (dynamic_cast<wxStaticBox*>(window) && window->GetParent())
        return wxRect(window->GetParent()->ClientToScreen(window->GetPosition()),
                      window->GetSize());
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

// What a user clicks or types into on a page: buttons, fields, choices, boxes, spinners,
// lists, looked for inside panels and static boxes too. Hidden ones do not count.
void collectControls(wxWindow* window, std::vector<wxWindow*>& controls) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel() || !shownOnScreen(child)) continue;
        if (dynamic_cast<wxButton*>(child) || dynamic_cast<wxTextCtrl*>(child) ||
            dynamic_cast<wxChoice*>(child) || dynamic_cast<wxCheckBox*>(child) ||
            dynamic_cast<wxRadioButton*>(child) || dynamic_cast<wxSpinCtrl*>(child) ||
            dynamic_cast<wxListCtrl*>(child))
            controls.push_back(child);
        else
            collectControls(child, controls);
    }
}

std::string describe(wxWindow* control) {
    return wxString(control->GetClassInfo()->GetClassName()).utf8_string() + " \"" +
           control->GetLabel().utf8_string() + "\" (id " + std::to_string(control->GetId()) + ")";
}

// Whether the page shows a horizontal scroll bar (which would lie over its lowest row).
// Controls cut at the right edge are unreachableControls' to find.
std::string sidewaysScrolling(wxScrolledWindow* page) {
    if (page->GetScrollRange(wxHORIZONTAL) > page->GetScrollThumb(wxHORIZONTAL))
        return "a horizontal scroll bar is shown: " +
               std::to_string(page->GetScrollThumb(wxHORIZONTAL)) + " of " +
               std::to_string(page->GetScrollRange(wxHORIZONTAL));
    return {};
}

// Every control of `page` that cannot be brought whole into view by scrolling the page
// up or down; the page is left scrolled to its top.
std::vector<std::string> unreachableControls(wxScrolledWindow* page) {
    std::vector<std::string> unreachable;
    std::vector<wxWindow*> controls;
    collectControls(page, controls);
    int stepX = 0, stepY = 0;
    page->GetScrollPixelsPerUnit(&stepX, &stepY);
    for (wxWindow* control : controls) {
        page->Scroll(0, 0);
        pumpEvents();
        // Where the control sits in the page's whole height, whatever is scrolled now.
        const int top = control->GetScreenPosition().y -
                        (page->GetScreenPosition().y + page->GetClientAreaOrigin().y);
        const int bottom = top + control->GetSize().y;
        const int visibleHeight = page->GetClientSize().y;
        if (bottom > visibleHeight && stepY > 0) {
            page->Scroll(-1, (bottom - visibleHeight + stepY - 1) / stepY);
            pumpEvents();
        }
        const wxRect visible(page->GetScreenPosition() + page->GetClientAreaOrigin(),
                             page->GetClientSize());
        if (!visible.Contains(screenRect(control)))
            unreachable.push_back(
                describe(control) + " at " + std::to_string(screenRect(control).x - visible.x) +
                "," + std::to_string(screenRect(control).y - visible.y) + " " +
                std::to_string(control->GetSize().x) + "x" + std::to_string(control->GetSize().y) +
                " is outside the " + std::to_string(visible.width) + "x" +
                std::to_string(visible.height) + " the page shows");
        const wxSize wanted = control->GetEffectiveMinSize();
        if (control->GetSize().x < wanted.x || control->GetSize().y < wanted.y)
            unreachable.push_back(describe(control) + " is squeezed below its size");
    }
    page->Scroll(0, 0);
    pumpEvents();
    return unreachable;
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

// A laptop's screen: the window opens at most this large, and with a desktop's panel and
// the window's title bar it gets less still. Every page then shows each of its controls,
// scrolling down to it where the page is too short, and never needs sideways scrolling.
TEST_F(LayoutTest, OnALaptopScreenEveryControlOfEveryPageCanBeReached) {
    struct Screen {
        const char* name;
        int width;
        int height;
    };
    const Screen screens[] = {
        {"1366x768 without a panel", ScreenWidth, ScreenHeight},
        {"1366x768 under a desktop", ScreenWidth, DesktopHeight},
    };
    openAtDefaultSize();
    const wxSize opened = frame->GetSize();
    wxNotebook* book = notebook();
    ASSERT_NE(nullptr, book);
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        // The window's first size, as large as it likes but no larger than the screen.
        frame->SetSize(wxSize(std::min(opened.x, screen.width), std::min(opened.y, screen.height)));
        frame->Layout();
        pumpEvents();
        for (std::size_t n = 0; n < book->GetPageCount(); ++n) {
            book->SetSelection(n);
            pumpEvents();
            SCOPED_TRACE(book->GetPageText(n).utf8_string());
            auto* page = dynamic_cast<wxScrolledWindow*>(book->GetPage(n));
            if (!page) {
                EXPECT_EQ(std::vector<std::string>{}, clippedControls(book->GetPage(n)));
                continue;
            }
            EXPECT_EQ("", sidewaysScrolling(page));
            EXPECT_EQ(std::vector<std::string>{}, unreachableControls(page));
        }
    }
}

// A long access point name typed into its field must not widen the page: the field
// scrolls its own text, and no scroll bar comes to lie over "Apply All".
TEST_F(LayoutTest, TypingALongApnLeavesNoSidewaysScrollBar) {
    openAtDefaultSize();
    const wxSize opened = frame->GetSize();
    // The height a desktop's panel and the title bar leave, where the page scrolls.
    frame->SetSize(wxSize(std::min(opened.x, ScreenWidth), std::min(opened.y, DesktopHeight)));
    pumpEvents();
    wxNotebook* book = notebook();
    ASSERT_NE(nullptr, book);
    ModAccountPanel* page = nullptr;
    for (std::size_t n = 0; n < book->GetPageCount(); ++n)
        if (auto* modem = dynamic_cast<ModAccountPanel*>(book->GetPage(n))) {
            book->SetSelection(n);
            page = modem;
        }
    ASSERT_NE(nullptr, page);
    pumpEvents();
    auto* apn = dynamic_cast<wxTextCtrl*>(page->FindWindow(ModAccountPanel::ApnId));
    ASSERT_NE(nullptr, apn);
    ASSERT_TRUE(apn->IsEnabled());
    apn->Clear();
    auto settle = [&] {
        // Whatever the window does with a changed field next.
        page->Layout();
        page->FitInside();
        frame->Layout();
        pumpEvents();
    };
    settle();
    const wxSize fieldBefore = apn->GetSize();
    apn->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == apn; }));
    wxUIActionSimulator keyboard;
    const std::string typed = "internet.long-operator-name.com";
    keyboard.Text(typed.c_str());
    EXPECT_TRUE(pumpUntil([&] { return apn->GetValue() == typed; }, 2000)) << apn->GetValue();
    settle();
    // Never wider for its text; a vertical scroll bar coming or going may give or take
    // back its own width meanwhile.
    EXPECT_LE(apn->GetSize().x,
              fieldBefore.x + std::max(0, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, page)));
    EXPECT_EQ("", sidewaysScrolling(page));
    EXPECT_EQ(std::vector<std::string>{}, unreachableControls(page));
    // The room a wider window gives goes to the fields.
    frame->SetSize(frame->GetSize() + wxSize(120, 0));
    settle();
    EXPECT_TRUE(pumpUntil([&] { return apn->GetSize().x > fieldBefore.x; }, 1000))
        << apn->GetSize().x << " " << page->GetSize().x;
    EXPECT_EQ(std::vector<std::string>{}, unreachableControls(page));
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
    {
        // The simulator's MAC address whole, not its first twelve characters.
        auto* simulator = new PlayGatewayPanel(frame, wxID_ANY, "Play Gateway");
        simulator->getMacText()->ChangeValue("DD:DD:DD:DD:DD:DD");
        simulator->getAddress()->setValue(0xFFFFFFFF);
        simulator->getPort()->SetValue(PlayGatewayPanel::MaxPort);
        simulator->Show();
        pumpEvents();
        EXPECT_EQ(std::vector<std::string>{}, clippedControls(simulator));
        simulator->Destroy();
        pumpEvents();
    }
}

// The tool windows that show text the user reads: each opens showing a good part of it
// and grows its text with the window when the user makes it larger.
TEST_F(LayoutTest, ToolWindowsResizeAndTheirTextGrowsWithThem) {
    LaunchOptions options;
    options.featureLevel = 3;
    openFrame(options, wxDefaultSize);
    struct Window {
        const char* title;
        bool textGrowsDown; // a log grows in both directions, one-line fields sideways
    };
    for (const Window& w : {Window{"System Update", true}, Window{"Gateway Status", false},
                            Window{"Test Server Connectivity", false}}) {
        SCOPED_TRACE(w.title);
        auto* window = dynamic_cast<wxDialog*>(wxWindow::FindWindowByLabel(w.title, frame));
        ASSERT_NE(nullptr, window);
        EXPECT_TRUE(window->HasFlag(wxRESIZE_BORDER));
        window->Show();
        pumpEvents();
        std::vector<wxTextCtrl*> texts;
        std::vector<wxWindow*> controls;
        collectControls(window, controls);
        // What the window shows (read-only), not what the user types in.
        for (wxWindow* control : controls)
            if (auto* text = dynamic_cast<wxTextCtrl*>(control); text && !text->IsEditable())
                texts.push_back(text);
        ASSERT_FALSE(texts.empty());
        std::vector<wxSize> before;
        for (wxTextCtrl* text : texts)
            before.push_back(text->GetSize());
        if (w.textGrowsDown) {
            // The update log shows a screenful of console lines, not ten.
            ASSERT_EQ(1u, texts.size());
            EXPECT_GE(texts[0]->GetClientSize().y, texts[0]->GetCharHeight() * 24);
        }
        EXPECT_EQ(std::vector<std::string>{}, clippedControls(window));
        window->SetSize(window->GetSize() + wxSize(150, 120));
        window->Layout();
        pumpEvents();
        for (std::size_t n = 0; n < texts.size(); ++n) {
            EXPECT_GT(texts[n]->GetSize().x, before[n].x) << n;
            if (w.textGrowsDown) {
                EXPECT_GT(texts[n]->GetSize().y, before[n].y) << n;
            }
        }
        EXPECT_EQ(std::vector<std::string>{}, clippedControls(window));
        window->Hide();
        pumpEvents();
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
    // Larger text needs a larger window and a wider list (the list fits its columns' text).
    const auto scaled = [](int pixels) { return static_cast<int>(pixels * textScale()); };
    const wxSize remembered(scaled(1100), scaled(700));
    frame->SetSize(wxRect(wxPoint(40, 30), remembered));
    pumpEvents();
    listSplit->SetSashPosition(scaled(480));
    statusSplit->SetSashPosition(scaled(400));
    pumpEvents();
    const int statusPane = statusSplit->GetSize().y - statusSplit->GetSashPosition();
    frame->getSession().clearModified();
    frame->Close();
    frame = nullptr;
    pumpEvents();

    openAtDefaultSize();
    statusSplit = dynamic_cast<wxSplitterWindow*>(frame->FindWindowByName("status_splitter"));
    listSplit = dynamic_cast<wxSplitterWindow*>(frame->FindWindowByName("list_splitter"));
    EXPECT_EQ(remembered, frame->GetSize());
    EXPECT_EQ(scaled(480), listSplit->GetSashPosition());
    EXPECT_EQ(statusPane, statusSplit->GetSize().y - statusSplit->GetSashPosition());
    closeFrame();
    delete wxConfigBase::Set(before);
}

} // namespace
