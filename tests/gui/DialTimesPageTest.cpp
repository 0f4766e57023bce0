// The Dial Times page at feature level 2, one hour ahead of UTC: windows added, edited,
// deleted and shown on either clock, and Apply and Retrieve against the emulator.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include <wx/listctrl.h>
#include <wx/spinctrl.h>

#include "model/CGDialTimes.h"
#include "pages/DialTimes.h"
#include "platform/Clock.h"
#include "support/PageFixture.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Exercises the Dial Times page under a fixed clock one hour ahead of UTC. The fixture opens a
// feature-level-2 window on one device whose schedule is timed and empty, optionally backed by an
// emulator that keeps its state in a directory. Tests set the page's spin controls, buttons and
// radio buttons, then compare the intervals stored in the working device, which are held in UTC
// minutes, with the rows the list shows on the chosen clock. The Apply and Retrieve tests also
// read the emulator's state file and the log, and check that a failure leaves the stored schedule
// untouched.
const char* const Question =
    "If you have entered settings for this device they will be overwritten. Continue?";

} // namespace

// The clock members are built before any test body runs, so every schedule a test creates sees the
// fixed offset.
class DialTimesPageTest : public PageFixture {
protected:
    // The fixed offset is read whenever a schedule is created or copied.
    FixedClock hourAhead{1700000000, 60};
    // Installs hourAhead for the fixture's lifetime. It is declared after hourAhead, which it
    // refers to, so it is built after it.
    ScopedClock clock{hourAhead};
    TraceCapture traces; // the page's and the schedule's traces on standard error

    /// A level-2 window on a device with an empty timed schedule; with a gateway when
    /// `gatewayArgs` is given (extra emulator options).
    void openAtLevel2(std::optional<std::vector<std::string>> gatewayArgs = std::nullopt) {
        // Without gateway arguments no emulator starts and the window gets no gateway port.
        if (gatewayArgs) {
            std::vector<std::string> args = {"--gateways",       "1",
                                             "--config-port",    "0",
                                             "--discovery-port", "0",
                                             "--base-address",   Address,
                                             "--state",          directory.path("state")};
            args.insert(args.end(), gatewayArgs->begin(), gatewayArgs->end());
            emulator = std::make_unique<e2e::Emulator>(args);
            ASSERT_TRUE(emulator->ok()) << emulator->errors();
        }
        LaunchOptions options;
        options.featureLevel = 2;
        // emulator is set only by the branch above, so a level-2 window opened without arguments
        // gets no port.
        if (emulator)
            options.gatewayPort = static_cast<std::uint16_t>(emulator->service("config").port);
        openFrame(options);
        Device device = gateway(Mac, Address);
        CGDialTimes times;
        // A timed schedule with no windows, so every row a test sees comes from its own Add
        // clicks.
        times.clearIntervals();
        times.setDialType(true);
        device.setDialTimes(times);
        loadSession({device});
        selectRow(0);
    }
    DialTimes* page() { return showPage<DialTimes>(); }
    // Returns a copy of the working device's schedule, read afresh on each call.
    CGDialTimes stored() { return frame->getWorkingDevice().getDialTimes(); }
    // Spins 0 to 3 take start hour, start minute, duration hours and duration minutes, in that
    // order.
    void spinTo(DialTimes* p, int startH, int startM, int durH, int durM) {
        p->spin(0)->SetValue(startH);
        p->spin(1)->SetValue(startM);
        p->spin(2)->SetValue(durH);
        p->spin(3)->SetValue(durM);
    }
    // Each row is given as start, end and duration joined by single blanks, for example "8:00 9:30
    // 1:30".
    std::vector<std::string> rows(DialTimes* p) {
        std::vector<std::string> out;
        wxListCtrl* list = p->intervalList();
        for (long r = 0; r < list->GetItemCount(); ++r)
            out.push_back((list->GetItemText(r, 0) + " " + list->GetItemText(r, 1) + " " +
                           list->GetItemText(r, 2))
                              .utf8_string());
        return out;
    }
    void selectListRow(DialTimes* p, long row) {
        p->intervalList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // Pumping events lets the page's selection handler run before the next check.
        pumpEvents();
    }
    bool enabled(DialTimes* p, int id) { return p->FindWindow(id)->IsEnabled(); }
    bool shownButton(DialTimes* p, int id) { return p->FindWindow(id)->IsShown(); }
};

TEST_F(DialTimesPageTest, OnlyFeatureLevel2ShowsThePage) {
    // A default launch shows no Dial Times page. The frame is closed before the level-2 window
    // opens.
    openFrame(LaunchOptions());
    EXPECT_EQ(nullptr, showPage<DialTimes>());
    closeFrame();
    openAtLevel2();
    EXPECT_NE(nullptr, page());
}

TEST_F(DialTimesPageTest, AddEditUpdateCancelDeleteOnBothClocks) {
    openAtLevel2();
    DialTimes* p = page();
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(enabled(p, DialTimes::AddId));
    EXPECT_FALSE(enabled(p, DialTimes::EditId));

    spinTo(p, 8, 0, 1, 30);
    click(p, DialTimes::AddId);
    ASSERT_EQ(1u, stored().intervalCount());
    // 8:00 local, one hour ahead, is stored as 7:00 UTC, that is 420 minutes. The 1:30 duration is
    // stored as 90 minutes.
    EXPECT_EQ(7 * 60, stored().getIntervals()[0].start);
    EXPECT_EQ(90u, stored().getIntervals()[0].duration);
    EXPECT_EQ(std::vector<std::string>{"8:00 9:30 1:30"}, rows(p));
    // Half past midnight local is the evening before in GMT: the order turns round.
    spinTo(p, 0, 30, 2, 0);
    click(p, DialTimes::AddId);
    // On the local clock 0:30 sorts before 8:00. In UTC it is 23:30 the day before, so switching
    // clocks below swaps the two rows.
    EXPECT_EQ((std::vector<std::string>{"0:30 2:30 2:00", "8:00 9:30 1:30"}), rows(p));

    pickRadio(p, DialTimes::GmtId);
    EXPECT_TRUE(stored().getDisplayInUTC());
    // On the UTC clock the end time wraps past midnight: 23:30 plus 2:00 shows as 1:30.
    EXPECT_EQ((std::vector<std::string>{"7:00 8:30 1:30", "23:30 1:30 2:00"}), rows(p));
    pickRadio(p, DialTimes::LocalId);
    EXPECT_EQ((std::vector<std::string>{"0:30 2:30 2:00", "8:00 9:30 1:30"}), rows(p));

    // Edit: the list locks, Update and Cancel replace Add.
    const CGDialTimes before = stored();
    // Row 1 in local order is the 8:00 window.
    selectListRow(p, 1);
    EXPECT_TRUE(enabled(p, DialTimes::EditId));
    click(p, DialTimes::EditId);
    // Edit loads the row into the spins: start hour 8 and duration minutes 30.
    EXPECT_EQ(8, p->spin(0)->GetValue());
    EXPECT_EQ(30, p->spin(3)->GetValue());
    EXPECT_FALSE(p->intervalList()->IsEnabled());
    EXPECT_FALSE(shownButton(p, DialTimes::AddId));
    EXPECT_TRUE(shownButton(p, DialTimes::UpdateId));
    // Update with unchanged values must leave the schedule equal to its earlier copy and bring Add
    // back.
    click(p, DialTimes::UpdateId); // unchanged values
    EXPECT_EQ(before, stored());
    EXPECT_TRUE(shownButton(p, DialTimes::AddId));

    selectListRow(p, 1);
    click(p, DialTimes::EditId);
    spinTo(p, 12, 0, 0, 45);
    // Cancel drops the changed spins, so the schedule stays as it was.
    click(p, DialTimes::CancelId);
    EXPECT_EQ(before, stored());

    selectListRow(p, 1);
    click(p, DialTimes::EditId);
    spinTo(p, 12, 0, 0, 45);
    click(p, DialTimes::UpdateId);
    // The 12:00 window for 0:45 replaces the 8:00 one, and the rows stay in local order.
    EXPECT_EQ((std::vector<std::string>{"0:30 2:30 2:00", "12:00 12:45 0:45"}), rows(p));

    // With no row selected, Delete removes nothing and both windows remain.
    click(p, DialTimes::DeleteId); // no row selected
    EXPECT_EQ(2u, stored().intervalCount());
    selectListRow(p, 0);
    click(p, DialTimes::DeleteId);
    EXPECT_EQ(std::vector<std::string>{"12:00 12:45 0:45"}, rows(p));
}

TEST_F(DialTimesPageTest, AlwaysOnLocksTheWindowsButApplyStillSendsThem) {
    openAtLevel2(std::vector<std::string>{});
    DialTimes* p = page();
    ASSERT_NE(nullptr, p);
    spinTo(p, 8, 0, 1, 0);
    click(p, DialTimes::AddId);
    // Always On sets the dial type to false and disables the list, the clock choice and window
    // editing. The one window added stays stored.
    pickRadio(p, DialTimes::AlwaysOnId);
    EXPECT_FALSE(stored().getDialType());
    for (int id : {DialTimes::ListId, DialTimes::LocalId, DialTimes::GmtId, DialTimes::AddId,
                   DialTimes::EditId, DialTimes::DeleteId})
        EXPECT_FALSE(enabled(p, id)) << id;
    EXPECT_FALSE(p->spin(0)->IsEnabled());
    EXPECT_EQ(1u, stored().intervalCount());

    LogCapture log;
    wxTEST_DIALOG(click(p, DialTimes::ApplyId),
                  ExpectMessage(wxID_OK, "Dial times", "Dial times updated. Gateway will reboot."));
    EXPECT_TRUE(log.contains("Updated dial times"));
    std::ostringstream expected;
    // The expected text is what the stored schedule writes. The emulator's state file must match
    // it exactly, so Apply sent the locked window too.
    ASSERT_TRUE(stored().writeDialerFile(expected));
    EXPECT_EQ(expected.str(), readState("modMgr.cfg"));

    // Retrieve: No sends nothing; Yes takes what the gateway now holds.
    while (!nextRequest().empty()) {
    }
    // Requests already recorded were drained by the loop above, so an empty nextRequest after No
    // shows that nothing was sent.
    wxTEST_DIALOG(click(p, DialTimes::RetrieveId), ExpectMessage(wxID_NO, "Confirm", Question));
    EXPECT_EQ("", nextRequest());
    const CGDialTimes sent = stored();
    CGDialTimes other;
    other.setDialType(true);
    // A different schedule replaces the stored one, so matching intervals afterwards can only come
    // from the gateway.
    frame->getWorkingDevice().setDialTimes(other);
    wxTEST_DIALOG(click(p, DialTimes::RetrieveId), ExpectMessage(wxID_YES, "Confirm", Question));
    EXPECT_TRUE(log.contains(std::string("Retrieved dial times for device at ") + Address));
    // Only the intervals and the dial type are compared, not whole schedules.
    EXPECT_EQ(sent.getIntervals(), stored().getIntervals());
    EXPECT_EQ(sent.getDialType(), stored().getDialType());
}

TEST_F(DialTimesPageTest, GatewayFailuresKeepTheSchedule) {
    // The status:5 fault makes the gateway refuse with status 5, and the boxes quote that status's
    // text.
    openAtLevel2(std::vector<std::string>{"--fault", std::string(Mac) + ":status:5"});
    DialTimes* p = page();
    ASSERT_NE(nullptr, p);
    spinTo(p, 8, 0, 1, 0);
    click(p, DialTimes::AddId);
    const CGDialTimes before = stored();
    LogCapture log;
    wxTEST_DIALOG(click(p, DialTimes::ApplyId),
                  ExpectMessage(wxID_OK, "Dial times",
                                "Update of dial times failed.\nthe gateway refused: status 5 "
                                "(Requested class or function is not implemented)"));
    EXPECT_TRUE(log.contains("Dial times update update failed failed with error 5:"));
    // Retrieve asks first. After Yes, the refusal produces a second box.
    wxTEST_DIALOG(click(p, DialTimes::RetrieveId), ExpectMessage(wxID_YES, "Confirm", Question),
                  ExpectMessage(wxID_OK, "Dial times",
                                "Could not retrieve dial times\nthe gateway refused: status 5 "
                                "(Requested class or function is not implemented)"));
    EXPECT_TRUE(
        log.contains(std::string("Failed to retrieve dial times for device at ") + Address));
    EXPECT_TRUE(log.contains("Dial times retrieve failed with error 5:"));
    // Neither failed exchange may alter the stored schedule.
    EXPECT_EQ(before, stored());
}
