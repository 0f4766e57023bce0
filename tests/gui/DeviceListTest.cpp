// The device list: row order and texts, red and orange rows, column widths fixed, and
// the selection moving devices between the session and the working device.
#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include "app/DeviceList.h"
#include "app/KelmotTopFrame.h"
#include "support/DeviceFixtures.h"
#include "support/FrameFixture.h"
#include "support/GuiTest.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Returns the four column texts of row n as UTF-8, in the order model, MAC, IP address, interface.
std::vector<std::string> row(DeviceList* list, long n) {
    return {list->GetItemText(n, 0).utf8_string(), list->GetItemText(n, 1).utf8_string(),
            list->GetItemText(n, 2).utf8_string(), list->GetItemText(n, 3).utf8_string()};
}

} // namespace

using DeviceListTest = FrameFixture;

TEST_F(DeviceListTest, RowsAreInAscendingMacOrderWithTheirContactAddress) {
    DeviceList* list = frame->getDeviceList();
    EXPECT_EQ(0, list->GetItemCount());
    // The session is given out of MAC order, so the list's ascending order comes from its own
    // sorting. One gateway has no address at all.
    loadSession({gateway("00:90:E8:00:00:03", "127.0.0.13"), gateway("00:90:E8:00:00:01", ""),
                 gateway("00:90:E8:00:00:02", "192.168.1.10")});
    ASSERT_EQ(3, list->GetItemCount());
    // No search yet: the Interface column is empty.
    EXPECT_EQ((std::vector<std::string>{"DA7110", "00:90:E8:00:00:01", "0.0.0.0", ""}),
              row(list, 0));
    EXPECT_EQ((std::vector<std::string>{"DA7110", "00:90:E8:00:00:02", "192.168.1.10", ""}),
              row(list, 1));
    EXPECT_EQ((std::vector<std::string>{"DA7110", "00:90:E8:00:00:03", "127.0.0.13", ""}),
              row(list, 2));
    // The specified widths, or wider where the font needs it: no text is cut short.
    const char* headings[] = {"Model", "MAC Address", "IP Address", "Interface"};
    // Minimum widths per column. The widest array holds the longest text each column must show in
    // full.
    const int widths[] = {50, 110, 110, 80};
    const char* widest[] = {"unknown", "00:00:00:00:00:00", "255.255.255.255", "enp0s31f6"};
    ASSERT_EQ(4, list->GetColumnCount());
    int total = 0;
    for (int c = 0; c < 4; ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
        ASSERT_TRUE(list->GetColumn(c, column));
        EXPECT_EQ(headings[c], column.GetText().utf8_string());
        EXPECT_LE(widths[c], list->GetColumnWidth(c));
        // Strictly narrower, so the widest text fits with some room to spare.
        EXPECT_LT(list->GetTextExtent(widest[c]).GetWidth(), list->GetColumnWidth(c));
        total += list->GetColumnWidth(c);
    }
    EXPECT_LE(total, list->GetSize().GetWidth()) << "every column shows without scrolling";
}

TEST_F(DeviceListTest, RowsShowWhereTheLastSearchHeardThemMissedOnesRedOutsideOnesOrange) {
    DeviceList* list = frame->getDeviceList();
    loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02"),
                 gateway("00:90:E8:00:00:03"), gateway("00:90:E8:00:00:04")});
    // Before any search, every row counts as missed.
    for (long n = 0; n < 4; ++n)
        EXPECT_TRUE(list->isHighlighted(n)) << "before any search";
    // Each entry maps a MAC to the interface that heard it and whether it was outside the network.
    // The …09 MAC has no row in the session.
    list->setLastSearch({{macOf("00:90:E8:00:00:02"), FoundOn{"eth1", false}},
                         {macOf("00:90:E8:00:00:03"), FoundOn{"wlan0", true}},
                         {macOf("00:90:E8:00:00:09"), FoundOn{"eth1", false}}});
    // refreshView is needed for the new search to reach the row texts and colours.
    list->refreshView();
    const wxColour plain = list->GetTextColour();
    struct Expected {
        const char* interfaceName;
        bool red, orange;
    } rows[] = {
        {"", true, false}, {"eth1", false, false}, {"wlan0", false, true}, {"", true, false}};
    for (long n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rows[n].interfaceName, list->GetItemText(n, 3).utf8_string());
        EXPECT_EQ(rows[n].red, list->isHighlighted(n));
        EXPECT_EQ(rows[n].orange, list->isOutsideNetwork(n));
        const wxColour colour = list->GetItemTextColour(n);
        if (rows[n].red)
            EXPECT_EQ(list->notFoundColour(), colour);
        else if (rows[n].orange)
            EXPECT_EQ(list->outsideNetworkColour(), colour);
        else
            EXPECT_TRUE(colour == plain || !colour.IsOk());
    }
    EXPECT_NE(list->notFoundColour(), list->outsideNetworkColour());
}

TEST_F(DeviceListTest, ColumnWidthsCannotBeDragged) {
    wxListEvent drag(wxEVT_LIST_COL_BEGIN_DRAG, KelmotTopFrame::DeviceListId);
    drag.SetEventObject(frame->getDeviceList());
    frame->getDeviceList()->GetEventHandler()->ProcessEvent(drag);
    // The list's handler vetoes the drag, which leaves the event marked as not allowed.
    EXPECT_FALSE(drag.IsAllowed());
}

TEST_F(DeviceListTest, SelectionMovesDevicesBetweenSessionAndWorkingDevice) {
    DeviceList* list = frame->getDeviceList();
    loadSession(
        {gateway("00:90:E8:00:00:01", "127.0.0.11"), gateway("00:90:E8:00:00:02", "127.0.0.12")});
    // With nothing selected, the working device has an all-zero MAC.
    EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());

    selectRow(1);
    EXPECT_EQ("00:90:E8:00:00:02", frame->getWorkingDevice().getMac().toString());
    EXPECT_EQ(1, list->getSelectedIndex());
    // Selecting a row copies the device out, so the session stays unmodified.
    EXPECT_FALSE(frame->getSession().isModified());

    // A page edits the working device; moving to another row stores the edit.
    CGNetworkSettings network = frame->getWorkingDevice().getNetworkSettings();
    NetworkSetting eth;
    eth.deviceType = "eth";
    eth.networkIP = ipOf("10.0.0.2");
    network.setInterface(eth);
    // The edit lands only on the working device, which is separate from the session's stored copy.
    // The session is therefore still unmodified below.
    frame->getWorkingDevice().setNetworkSettings(network);
    EXPECT_FALSE(frame->getSession().isModified());

    // Moving to another row first writes the working device back into the session, which marks the
    // session modified.
    selectRow(0);
    EXPECT_EQ("00:90:E8:00:00:01", frame->getWorkingDevice().getMac().toString());
    EXPECT_TRUE(frame->getSession().isModified());
    NetworkSetting storedEth;
    // The interface added with type "eth" is read back from the session under the name "eth0".
    EXPECT_TRUE(stored(frame->getSession(), "00:90:E8:00:00:02")
                    .getNetworkSettings()
                    .getInterface("eth0", storedEth));
    EXPECT_EQ("10.0.0.2", storedEth.networkIP.toString());

    // commitSelection stores the device and clears the row selection. getSelectedIndex still
    // reports the last row, 0.
    list->commitSelection();
    EXPECT_TRUE(frame->getWorkingDevice().getMac().isZero());
    EXPECT_EQ(-1, list->GetFirstSelected());
    EXPECT_EQ(0, list->getSelectedIndex());
}

TEST_F(DeviceListTest, AColumnHeadingSortsByItsTextAndTheSelectionFollows) {
    DeviceList* list = frame->getDeviceList();
    loadSession(
        {gateway("00:90:E8:00:00:01", "10.0.0.10"), gateway("00:90:E8:00:00:02", "10.0.0.9"),
         gateway("00:90:E8:00:00:03", "192.168.1.1"), gateway("00:90:E8:00:00:04", "10.0.0.9")});
    // Only 03 and 01 were heard, so 02 and 04 keep empty interface texts and red rows.
    list->setLastSearch({{macOf("00:90:E8:00:00:03"), FoundOn{"eth1", false}},
                         {macOf("00:90:E8:00:00:01"), FoundOn{"eth0", false}}});
    list->refreshView();
    // In the starting MAC order, row 2 is …03, the device the selection has to follow through
    // every sort.
    selectRow(2);
    ASSERT_EQ("00:90:E8:00:00:03", frame->getWorkingDevice().getMac().toString());
    auto macs = [list] {
        std::vector<std::string> order;
        for (long n = 0; n < list->GetItemCount(); ++n)
            order.push_back(list->GetItemText(n, 1).utf8_string().substr(15));
        return order;
    };
    // Sends a heading-click event for the given column, as a user's click on the heading would.
    auto click = [list](int column) {
        wxListEvent heading(wxEVT_LIST_COL_CLICK, KelmotTopFrame::DeviceListId);
        heading.SetEventObject(list);
        heading.m_col = column;
        list->GetEventHandler()->ProcessEvent(heading);
    };
    using Order = std::vector<std::string>;
    struct Case {
        int column;
        Order order;
        bool ascending; // the heading's arrow
    } cases[] = {
        {2, {"02", "04", "01", "03"}, true},  // by number, ties by MAC: 10.0.0.9 before 10.0.0.10
        {2, {"03", "01", "02", "04"}, false}, // the same heading again turns the order round
        {3, {"02", "04", "01", "03"}, true},  // not heard (empty) first, then eth0, eth1
        {1, {"01", "02", "03", "04"}, true},
    };
    EXPECT_EQ(-1, list->GetSortIndicator()) << "no arrow before the user sorts";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        click(c.column);
        EXPECT_EQ(c.order, macs());
        EXPECT_EQ(c.column, list->GetSortIndicator());
        EXPECT_EQ(c.ascending, list->IsAscendingSortIndicator());
        // After each sort, the highlighted row and the working device are still …03, wherever that
        // row moved to.
        const long selected = list->GetFirstSelected();
        ASSERT_NE(-1, selected);
        EXPECT_EQ("00:90:E8:00:00:03", list->GetItemText(selected, 1));
        EXPECT_EQ("00:90:E8:00:00:03", frame->getWorkingDevice().getMac().toString());
        // Red rows stay the ones the search missed, wherever they moved.
        for (long n = 0; n < list->GetItemCount(); ++n)
            EXPECT_EQ(list->GetItemText(n, 3).empty(), list->isHighlighted(n)) << n;
    }
    // sortBy(-1) returns to the starting MAC order and removes the heading arrow.
    list->sortBy(-1);
    EXPECT_EQ((Order{"01", "02", "03", "04"}), macs());
    EXPECT_EQ(-1, list->GetSortIndicator()) << "the MAC order of the start has no arrow";
    // Sorting and re-selecting never mark the session modified.
    EXPECT_FALSE(frame->getSession().isModified());
}

TEST_F(DeviceListTest, TheExportFollowsTheOrderTheListWasSortedInto) {
    loadSession(
        {gateway("00:90:E8:00:00:01", "10.0.0.10"), gateway("00:90:E8:00:00:02", "10.0.0.9")});
    wxListEvent heading(wxEVT_LIST_COL_CLICK, KelmotTopFrame::DeviceListId);
    heading.SetEventObject(frame->getDeviceList());
    heading.m_col = 2;
    frame->getDeviceList()->GetEventHandler()->ProcessEvent(heading);
    const std::string path = directory.path("sorted.csv");
    answerChooser(path);
    // The export writes to the path given to the chooser and reports wxID_OK.
    ASSERT_EQ(wxID_OK, frame->doExportDevices());
    const std::string text = directory.read("sorted.csv");
    const auto second = text.find("00:90:E8:00:00:02");
    const auto first = text.find("00:90:E8:00:00:01");
    ASSERT_NE(std::string::npos, second);
    ASSERT_NE(std::string::npos, first);
    EXPECT_LT(second, first) << text;
}

TEST_F(DeviceListTest, RedRowsExplainThemselvesInATooltip) {
    DeviceList* list = frame->getDeviceList();
    loadSession({gateway("00:90:E8:00:00:01"), gateway("00:90:E8:00:00:02")});
    list->setLastSearch({{macOf("00:90:E8:00:00:02"), FoundOn{"eth1", false}}});
    list->refreshView();
    // Showing the frame and pumping events gives the rows real on-screen rectangles to aim at.
    frame->Show();
    pumpEvents();
    // The order 0, 1, 0 checks that the tip clears when the mouse leaves the red row and comes
    // back when it returns.
    for (long n : {0L, 1L, 0L}) {
        SCOPED_TRACE(n);
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(n, rect));
        // The point is 4 pixels inside the row's left edge, at half its height.
        const wxPoint inside = rect.GetPosition() + wxPoint(4, rect.height / 2);
        // Only row 0 (…01, not heard) is red, so only it has a tip.
        const std::string expected = n == 0 ? DeviceList::NotFoundTip : "";
        EXPECT_EQ(expected, list->tipAt(inside).utf8_string());
        // The mouse moves over whichever window of the list draws the row.
        const wxPoint onScreen = list->ClientToScreen(inside);
        wxWindow* under = list;
        // The last child under the point wins; if no child covers it, the list itself gets the
        // event.
        for (wxWindow* child : list->GetChildren())
            if (child->GetScreenRect().Contains(onScreen)) under = child;
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetPosition(under->ScreenToClient(onScreen));
        motion.SetEventObject(under);
        under->GetEventHandler()->ProcessEvent(motion);
        // The motion handler sets the tooltip on the window the mouse is over.
        EXPECT_EQ(expected, under->GetToolTipText().utf8_string());
    }
}

TEST_F(DeviceListTest, DoubleClickOpensTheNetworkPageAndTheContextMenuActsOnTheRow) {
    loadSession({gateway("00:90:E8:00:00:01", "10.1.2.3")});
    selectRow(0);
    wxNotebook* notebook = frame->getNotebook();
    // Page 0 is selected first, so the switch to the Network page can be seen.
    notebook->SetSelection(0);
    wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, KelmotTopFrame::DeviceListId);
    activated.SetEventObject(frame->getDeviceList());
    activated.m_itemIndex = 0;
    frame->getDeviceList()->GetEventHandler()->ProcessEvent(activated);
    EXPECT_EQ("Network", notebook->GetPageText(notebook->GetSelection()));

    // makeDeviceMenu hands over a new menu; the unique_ptr deletes it.
    std::unique_ptr<wxMenu> menu(frame->makeDeviceMenu());
    std::vector<std::pair<std::string, int>> items;
    // Separators are skipped; labels and ids are compared in menu order.
    for (const wxMenuItem* item : menu->GetMenuItems())
        if (!item->IsSeparator())
            items.emplace_back(item->GetItemLabelText().utf8_string(), item->GetId());
    const std::vector<std::pair<std::string, int>> expected = {
        {"Network Details", KelmotTopFrame::NetworkDetailsId},
        {"System Details", KelmotTopFrame::SystemDetailsId},
        {"Reboot Gateway", KelmotTopFrame::RebootGatewayId},
        {"Copy IP Address", KelmotTopFrame::CopyAddressId},
        {"Copy MAC Address", KelmotTopFrame::CopyMacId},
        {"Delete Device", KelmotTopFrame::DeleteDeviceId}};
    EXPECT_EQ(expected, items);

    // Opens the clipboard, reads its text and closes it again before returning.
    auto clipboard = [] {
        wxTextDataObject data;
        EXPECT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
        return data.GetText().utf8_string();
    };
    // The copy commands act on the selected row, which is row 0.
    command(KelmotTopFrame::CopyMacId);
    EXPECT_EQ("00:90:E8:00:00:01", clipboard());
    command(KelmotTopFrame::CopyAddressId);
    EXPECT_EQ("10.1.2.3", clipboard());
}

TEST(DeviceListAloneTest, RefreshWithoutSessionLogsAndKeepsRows) {
    // The list needs a parent window but gets no session or frame logic.
    auto* host = new wxFrame(nullptr, wxID_ANY, "host");
    auto* list = new DeviceList(host, wxID_ANY);
    {
        LogCapture log;
        // Without a settings object, refreshView logs and returns, and the list stays empty.
        list->refreshView();
        EXPECT_TRUE(log.contains("No KelmotSettings object set!"));
    }
    EXPECT_EQ(0, list->GetItemCount());
    EXPECT_EQ("listCtrl", list->GetName().utf8_string());
    EXPECT_TRUE(list->HasFlag(wxLC_SINGLE_SEL));
    // Destroy only schedules the deletion; pumpEvents lets it happen before the test ends.
    host->Destroy();
    pumpEvents();
}
