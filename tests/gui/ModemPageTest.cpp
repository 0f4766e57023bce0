// The Modem Accounts page: accounts against the working device, the enabling rules, the
// field filter, and "Apply All" checked in the chat.dial the emulator received.
#include <gtest/gtest.h>

#include <sstream>

#include <wx/checkbox.h>
#include <wx/uiaction.h>

#include "model/CGModemAccounts.h"
#include "pages/ModAccountPanel.h"
#include "support/PageFixture.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using namespace kelmot::test;

namespace {

// Text of the success box after Apply All. ApplyAllSendsEveryStoredAccount expects it once both
// accounts have been sent.
const char* const Updated =
    "Modem accounts updated. Reboot the gateway for changes to take effect.";

} // namespace

// Helpers that find the page's controls by id, drive them as a user would, and read the accounts
// held by the working device.
class ModemPageTest : public PageFixture {
protected:
    ModAccountPanel* page() { return showPage<ModAccountPanel>(); }
    wxTextCtrl* field(ModAccountPanel* p, int id) {
        // dynamic_cast returns null when the id names a window that is not a text control, so a
        // wrong id shows up as a null dereference in the test.
        return dynamic_cast<wxTextCtrl*>(p->FindWindow(id));
    }
    bool enabled(ModAccountPanel* p, int id) { return p->FindWindow(id)->IsEnabled(); }
    // In wxWidgets, SetValue on a checkbox raises no event. The wxEVT_CHECKBOX event is built by
    // hand and sent through the box's own handlers, so the page reacts as it would to a click.
    void check(ModAccountPanel* p, int id, bool on) {
        auto* box = dynamic_cast<wxCheckBox*>(p->FindWindow(id));
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        // The event carries the new state, which the page's handlers read through
        // IsChecked/GetInt.
        event.SetInt(on);
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }
    // Returns by value, so a test can keep a snapshot, such as "before", and compare it with later
    // reads.
    CGModemAccounts stored() { return frame->getWorkingDevice().getModemAccounts(); }
    /// Whether a character event was consumed by the field's handlers rather than passed on.
    static bool keyHandled(wxTextCtrl* f, int key) {
        wxKeyEvent event(wxEVT_CHAR);
        event.m_uniChar = static_cast<wxChar>(key);
        // Non-ASCII characters get WXK_NONE as their key code and are carried only in m_uniChar,
        // as wxWidgets itself reports them.
        event.m_keyCode = key < 0x80 ? key : WXK_NONE;
        event.SetEventObject(f);
        event.SetId(f->GetId());
        // ProcessEvent returns true only when some handler took the event without calling Skip,
        // which is how the filter is seen to swallow a key.
        return f->GetEventHandler()->ProcessEvent(event);
    }
    TraceCapture traces; // the page's account dump on standard error
};

TEST_F(ModemPageTest, AMissingAccountShowsDefaultsAndIsStoredAtTheFirstEdit) {
    openFrame(LaunchOptions());
    loadSession({configuredGateway(Mac, Address)});
    selectRow(0);
    ModAccountPanel* p = page();
    ASSERT_NE(nullptr, p);
    const CGModemAccounts before = stored();
    // Account 2 must be absent at the start, or the test could not tell showing defaults from
    // storing them.
    ASSERT_FALSE(before.accounts().count(2));
    choose(dynamic_cast<wxChoice*>(p->FindWindow(ModAccountPanel::AccountId)), 2);
    EXPECT_EQ(before, stored()); // shown, not stored
    EXPECT_EQ("", field(p, ModAccountPanel::ApnId)->GetValue());
    EXPECT_TRUE(enabled(p, ModAccountPanel::ApnId)); // GPRS by default
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(p->FindWindow(ModAccountPanel::BusyId))->GetValue());

    // SetValue raises a text event, and that counts as the first edit that creates account 2.
    field(p, ModAccountPanel::ApnId)->SetValue("internet");
    ModemAccount created;
    ASSERT_TRUE(stored().getAccount(2, created));
    // Only the number and the APN differ from a default ModemAccount. The stored record therefore
    // keeps the defaults the page showed, such as Busy.
    ModemAccount expected;
    expected.accountNum = 2;
    expected.modemAPN = "internet";
    EXPECT_EQ(expected, created);
    // The other accounts are untouched.
    for (const auto& entry : before.accounts())
        EXPECT_EQ(entry.second, stored().accounts().at(entry.first));
}

TEST_F(ModemPageTest, PotsAndAdvancedOptionsEnableTheirControls) {
    openFrame(LaunchOptions());
    loadSession({gateway(Mac, Address)});
    selectRow(0);
    ModAccountPanel* p = page();
    ASSERT_NE(nullptr, p);
    // The account starts as GPRS, so the POTS-only controls are disabled.
    EXPECT_FALSE(enabled(p, ModAccountPanel::PhoneId));
    EXPECT_FALSE(enabled(p, ModAccountPanel::AdvancedId));
    pickRadio(p, ModAccountPanel::PotsId);
    EXPECT_FALSE(enabled(p, ModAccountPanel::ApnId));
    for (int id : {ModAccountPanel::UsernameId, ModAccountPanel::PasswordId,
                   ModAccountPanel::PhoneId, ModAccountPanel::AdvancedId})
        EXPECT_TRUE(enabled(p, id)) << id;
    // POTS alone leaves Pulse and Custom AT disabled. They wait for Advanced.
    EXPECT_FALSE(enabled(p, ModAccountPanel::PulseId));
    EXPECT_FALSE(enabled(p, ModAccountPanel::CustomAtId));
    check(p, ModAccountPanel::AdvancedId, true);
    for (int id : {ModAccountPanel::NoDialtoneId, ModAccountPanel::BusyId,
                   ModAccountPanel::NoCarrierId, ModAccountPanel::ToneId, ModAccountPanel::PulseId,
                   ModAccountPanel::CustomAtId, ModAccountPanel::ResponseId,
                   ModAccountPanel::UsernamePromptId, ModAccountPanel::PasswordPromptId})
        EXPECT_TRUE(enabled(p, id)) << id;
    // Radio and checkbox changes are written to account 0 at once. accountType is false after POTS
    // was picked.
    ModemAccount account;
    ASSERT_TRUE(stored().getAccount(0, account));
    EXPECT_FALSE(account.accountType);
    EXPECT_TRUE(account.advanced);
    // Going back to GPRS disables Custom AT again, even though Advanced is still checked.
    pickRadio(p, ModAccountPanel::GprsId);
    EXPECT_FALSE(enabled(p, ModAccountPanel::CustomAtId));
    EXPECT_TRUE(enabled(p, ModAccountPanel::ApnId));
}

TEST_F(ModemPageTest, FieldsHoldAtMost32CharactersAndNothingThatSplitsALine) {
    openFrame(LaunchOptions());
    loadSession({gateway(Mac, Address)});
    selectRow(0);
    ModAccountPanel* p = page();
    ASSERT_NE(nullptr, p);
    pickRadio(p, ModAccountPanel::PotsId);
    check(p, ModAccountPanel::AdvancedId, true);
    auto typeInto = [&](int id, const std::string& keys) {
        wxTextCtrl* f = field(p, id);
        // Enabled by force so the typing works whatever the enabling rules say about this field.
        f->Enable();
        f->Clear();
        // The simulator sends keys to the focused window, so focus must land on the field first.
        f->SetFocus();
        EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == f; }));
        wxUIActionSimulator keyboard;
        keyboard.Text(keys.c_str());
        // Waits until 32 characters have arrived, then pumps once more so the 33rd key is handled
        // and seen to be refused.
        pumpUntil([&] { return f->GetValue().length() >= 32; }, 1000);
        pumpEvents();
        return f->GetValue().utf8_string();
    };
    for (int id : {ModAccountPanel::ApnId, ModAccountPanel::UsernameId, ModAccountPanel::PasswordId,
                   ModAccountPanel::PhoneId})
        EXPECT_EQ(std::string(32, '7'), typeInto(id, std::string(33, '7'))) << id;
    // The key filter takes "|", line breaks and non-ASCII out of what is typed.
    wxTextCtrl* custom = field(p, ModAccountPanel::CustomAtId);
    // These are the bar, é (0xE9) and the Unicode line separator U+2028.
    for (int key : {int('|'), 0xE9, 0x2028})
        EXPECT_TRUE(keyHandled(custom, key)) << key; // swallowed
    // Printable ASCII, space and backspace are skipped on to the control.
    for (int key : {int('a'), int('~'), int(' '), int(WXK_BACK)})
        EXPECT_FALSE(keyHandled(custom, key)) << key; // passed on to the field
    // Pasted text loses what chat.dial cannot carry before it reaches the device.
    field(p, ModAccountPanel::CustomAtId)->SetValue("AT|&F\nE0");
    ModemAccount account;
    ASSERT_TRUE(stored().getAccount(0, account));
    EXPECT_EQ("AT&FE0", account.custATCmd);
    // The field is rewritten with the cleaned text, not only the stored account.
    EXPECT_EQ("AT&FE0", field(p, ModAccountPanel::CustomAtId)->GetValue());
}

TEST_F(ModemPageTest, ApplyAllSendsEveryStoredAccount) {
    startGateway();
    ModAccountPanel* p = page();
    ASSERT_NE(nullptr, p);
    // No account stored yet, although the page shows the defaults.
    wxTEST_DIALOG(click(p, ModAccountPanel::ApplyAllId),
                  ExpectMessage(wxID_OK, "Modem Accounts",
                                "Can't find any accounts for this gateway. To continue, please "
                                "enter an account"));
    // An empty nextRequest means the emulator received nothing.
    EXPECT_EQ("", nextRequest());

    // A GPRS account without an APN produces no line: code 3, nothing sent.
    check(p, ModAccountPanel::BusyId, false);
    {
        LogCapture log;
        wxTEST_DIALOG(click(p, ModAccountPanel::ApplyAllId),
                      ExpectMessage(wxID_OK, "Modem Account",
                                    "Modem config failed\nstatus 3 (Less data than expected)"));
        // Status 3 comes from the page refusing to build a line, not from the emulator.
        EXPECT_TRUE(log.contains("Modem account update failed failed with error 3:")) << log.text();
    }

    // Account 0 gets its APN, and then account 3 is created as a POTS account. That leaves the two
    // accounts counted at the end.
    field(p, ModAccountPanel::ApnId)->SetValue("internet");
    choose(dynamic_cast<wxChoice*>(p->FindWindow(ModAccountPanel::AccountId)), 3);
    pickRadio(p, ModAccountPanel::PotsId);
    field(p, ModAccountPanel::PhoneId)->SetValue("5551234");
    field(p, ModAccountPanel::UsernameId)->SetValue("field");
    LogCapture log;
    wxTEST_DIALOG(click(p, ModAccountPanel::ApplyAllId),
                  ExpectMessage(wxID_OK, "Modem Account", Updated));
    EXPECT_TRUE(log.contains("Updated network config"));
    std::ostringstream expected;
    // The dial file written locally from the stored accounts must match the emulator's chat.dial
    // byte for byte.
    ASSERT_TRUE(stored().writeDialFile(expected));
    EXPECT_EQ(expected.str(), readState("chat.dial"));
    EXPECT_EQ(2u, stored().accounts().size());
}

TEST_F(ModemPageTest, AGatewayFailureIsReported) {
    startFailingGateway();
    ModAccountPanel* p = page();
    ASSERT_NE(nullptr, p);
    field(p, ModAccountPanel::ApnId)->SetValue("internet");
    // Taken after the APN edit, so the comparison checks only that the failed send changed
    // nothing.
    const CGModemAccounts before = stored();
    LogCapture log;
    wxTEST_DIALOG(click(p, ModAccountPanel::ApplyAllId),
                  ExpectMessage(wxID_OK, "Modem Account",
                                "Modem config failed\nthe gateway refused: status 5 (Requested "
                                "class or function is not implemented)"));
    EXPECT_TRUE(log.contains("Modem account update failed failed with error 5:"));
    EXPECT_EQ(before, stored());
}

TEST_F(ModemPageTest, AnAllZeroMacShowsADisabledPage) {
    openFrame(LaunchOptions());
    ModAccountPanel* p = page();
    ASSERT_NE(nullptr, p);
    // Called directly so the page applies the frame's device state before it is checked.
    p->refreshView();
    EXPECT_FALSE(p->IsEnabled());
}
