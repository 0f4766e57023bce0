// The address fields: the octet key filter, the four-field entry and the About box.
#include <gtest/gtest.h>

#include <algorithm>

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "discovery/DeviceAddDialog.h"
#include "discovery/IPEntry.h"
#include "discovery/IPValidator.h"
#include "platform/DottedQuad.h"
#include "support/GuiTest.h"
#include "support/TraceCapture.h"
#include "ui/AsciiValidator.h"

using namespace kelmot;
using namespace kelmot::test;

// acceptsKey is checked as a plain function of the field text, the selection and the key, so no
// window is needed. For example, "25" with the caret at 2 takes '5' (making 255) but refuses '6'
// (making 256, past an octet), and "0" with the caret after it refuses another '0' but takes '5'.
TEST(IPValidatorTest, KeyFilter) {
    struct Case {
        const char* text;
        // These are character offsets into text. A range such as 0 to 3 on "192" selects the whole
        // text, so the typed '7' is judged as if alone.
        long from, to; // selection; equal for a caret
        int key;
        bool accepted;
    } cases[] = {
        {"", 0, 0, '1', true},
        {"12", 2, 2, '3', true},
        {"123", 3, 3, '4', false},
        {"", 0, 0, '0', true},
        {"0", 1, 1, '0', false},
        {"0", 0, 0, '0', false},
        {"0", 1, 1, '5', true}, // the 5 takes the place of the 0 ("5", never "05")
        {"25", 2, 2, '6', false},
        {"25", 2, 2, '5', true},
        {"192", 0, 3, '7', true},
        {"19", 0, 0, '0', false}, // leading zero
        {"5", 1, 1, '0', true},
        {"1", 0, 1, '0', true}, // replaces the only digit
        {"ab", 2, 2, '1', false},
        {"1", 1, 1, WXK_BACK, true},
        {"1", 1, 1, WXK_TAB, true},
        {"1", 1, 1, WXK_SPACE, true},
        {"1", 1, 1, WXK_DELETE, true},
        {"1", 1, 1, WXK_END, true},
        {"1", 1, 1, WXK_HOME, true},
        {"1", 1, 1, WXK_LEFT, true},
        {"1", 1, 1, WXK_RIGHT, true},
        {"1", 1, 1, WXK_UP, false},
        {"1", 1, 1, WXK_DOWN, false},
        {"1", 1, 1, WXK_NUMPAD_LEFT, false},
        {"1", 1, 1, '.', false},
        {"1", 1, 1, 'a', false},
        {"1", 1, 1, WXK_RETURN, true}, // the dialog's default button
        {"1", 1, 1, WXK_CONTROL_V, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "' key " + std::to_string(c.key));
        // A fresh capture for each case takes what acceptsKey writes to standard error while that
        // case runs; the next test reads such text back.
        TraceCapture traces;
        EXPECT_EQ(c.accepted, IPValidator::acceptsKey(c.text, c.from, c.to, c.key));
    }
}

// The exact two lines are compared, so any change to the wording or to the figures printed
// (insertion point 0, selection end 0, length 2) breaks this test.
TEST(IPValidatorTest, ALeadingZeroIsExplainedOnStandardError) {
    TraceCapture traces;
    EXPECT_FALSE(IPValidator::acceptsKey("19", 0, 0, '0'));
    EXPECT_EQ("No leading zeroes 2\n"
              "insPt 0, endSelPt 0, strLen 2, start.Length() = 0 end.Length() = 2\n",
              traces.err());
}

// Each test gets a new dialog holding one IPEntry, laid out by a vertical sizer and fitted to it.
class AddressDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = new wxDialog(nullptr, wxID_ANY, "address");
        entry = new IPEntry(dialog, wxID_ANY);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(entry);
        dialog->SetSizerAndFit(column);
    }
    void TearDown() override {
        // Destroy on a top-level window only schedules the deletion; pumping events lets it happen
        // before the next test builds its own dialog.
        dialog->Destroy();
        pumpEvents();
    }
    // The four octet fields in order, as UTF-8; an emptied field gives "".
    std::vector<std::string> texts() const {
        std::vector<std::string> all;
        for (std::size_t n = 0; n < 4; ++n)
            all.push_back(entry->field(n)->GetValue().utf8_string());
        return all;
    }

    wxDialog* dialog = nullptr;
    IPEntry* entry = nullptr;
};

TEST_F(AddressDialogTest, EntryShowsAndReadsTheFourOctets) {
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "0"}), texts());
    // The value is in host order with the first field as the most significant byte: C0 A8 01 0A
    // gives 192, 168, 1, 10.
    ASSERT_TRUE(entry->setValue(0xC0A8010Au)); // 192.168.1.10
    EXPECT_EQ((std::vector<std::string>{"192", "168", "1", "10"}), texts());
    std::uint32_t value = 0;
    ASSERT_TRUE(entry->getValue(&value));
    EXPECT_EQ(0xC0A8010Au, value);
    EXPECT_FALSE(entry->getValue(nullptr));

    // Text that is not an octet never stays in a field, however it arrived.
    entry->field(1)->SetValue("abc");
    // SetValue from code is expected to be undone by the entry, so fields 1 and 2 still read 168
    // and 1 below.
    entry->field(2)->SetValue("300");
    EXPECT_EQ((std::vector<std::string>{"192", "168", "1", "10"}), texts());
    ASSERT_TRUE(entry->getValue(&value));
    EXPECT_EQ(0xC0A8010Au, value);

    // An emptied octet is no address: never read as a silent 0.
    entry->field(3)->SetValue("");
    EXPECT_FALSE(entry->getValue(&value));

    entry->enable(false);
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_FALSE(entry->field(n)->IsEnabled());
    // clear() brings every field back to "0", not to empty.
    entry->clear();
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0", "0"}), texts());
}

TEST_F(AddressDialogTest, EveryFieldIsWideEnoughForThreeDigits) {
    for (std::size_t n = 0; n < 4; ++n) {
        wxTextCtrl* field = entry->field(n);
        // The size the control needs to show "255" in its own font; the field must be at least
        // that wide and never under 30 pixels.
        wxSize needed = field->GetSizeFromTextSize(field->GetTextExtent("255"));
        EXPECT_GE(field->GetSize().x, std::max(30, needed.x)) << "field " << n;
    }
}

TEST_F(AddressDialogTest, PastedTextFillsTheAddressOrIsRefused) {
    using Texts = std::vector<std::string>;
    // These are the texts of 0x0A000001, which each round sets before pasting, so a refused paste
    // must leave exactly these.
    const Texts before = {"10", "0", "0", "1"};
    struct Case {
        const char* text;
        std::size_t field;
        Texts after;
    } cases[] = {
        {"192.168.1.20", 2, {"192", "168", "1", "20"}},
        {" 172.16.0.9\n", 0, {"172", "16", "0", "9"}}, // a line copied from a terminal
        {"192.168.1", 1, before},                      // partial
        {"1.2.3.256", 1, before},
        {"gateway", 3, before},
        {"1\n2", 3, before},
        {"10.0.0.1x", 3, before},
        {"-1", 3, before},
        {"05", 3, before},
    };
    // Refused input would otherwise ring the bell on every case. It is turned back on at the end
    // so later tests see the default.
    wxValidator::SuppressBellOnError(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Ctrl+V, Shift+Insert and the context menu all paste from the clipboard.
        entry->setValue(0x0A000001u);
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(c.text));
        wxTheClipboard->Close();
        // With the whole field selected, the pasted text replaces the field's content instead of
        // being mixed into it.
        entry->field(c.field)->SelectAll();
        entry->field(c.field)->Paste();
        // The paste is handled through events, so they are pumped before the octets are read.
        pumpEvents();
        EXPECT_EQ(c.after, texts()) << "clipboard";
        // Text put in any other way (dragged in, a program's SetValue) is never read as
        // an address: whatever it held before would be mixed into it.
        entry->setValue(0x0A000001u);
        entry->field(c.field)->SetValue(c.text);
        EXPECT_EQ(before, texts()) << "inserted";
    }
    // Digits that keep the field an octet go in like typed ones.
    entry->setValue(0x0A000001u);
    // "254" keeps field 3 a valid octet, so unlike the refused cases above it stays.
    entry->field(3)->SetValue("254");
    EXPECT_EQ((Texts{"10", "0", "0", "254"}), texts());
    entry->setValue(0x0A000001u);
    ASSERT_TRUE(wxTheClipboard->Open());
    // Blanks and the line break around the number are dropped, so " 7\n" goes in as "7".
    wxTheClipboard->SetData(new wxTextDataObject(" 7\n"));
    wxTheClipboard->Close();
    entry->field(3)->SelectAll();
    entry->field(3)->Paste();
    pumpEvents();
    EXPECT_EQ((Texts{"10", "0", "0", "7"}), texts());
    wxValidator::SuppressBellOnError(false);
    // Validate runs the validators of the dialog's fields; all four hold octets after the paste.
    EXPECT_TRUE(dialog->Validate());
}

TEST_F(AddressDialogTest, DotsAndThirdDigitsMoveOnAndBackspaceMovesBack) {
    dialog->Show();
    wxValidator::SuppressBellOnError(true);
    wxUIActionSimulator keyboard;
    auto type = [&](const std::string& keys) {
        for (char key : keys) {
            if (key == '\b')
                keyboard.Char(WXK_BACK);
            else
                keyboard.Char(key);
            // The predicate never holds, so this only pumps events for 30 ms, giving each
            // simulated key time to arrive before the next is sent.
            pumpUntil([] { return false; }, 30);
        }
    };
    for (const char* address : {"192.168.1.20", "10.0.0.1", "1.22.255.0"}) {
        SCOPED_TRACE(address);
        // Field 0 is zeroed, focused and selected so the first typed digit replaces its "0".
        entry->setValue(0);
        entry->field(0)->SetFocus();
        entry->field(0)->SelectAll();
        ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == entry->field(0); }));
        type(address);
        std::uint32_t typed = 0;
        ASSERT_TRUE(entry->getValue(&typed));
        std::uint32_t expected = 0;
        // parseDottedQuad gives the same host-order value that getValue reports, so the two
        // compare directly.
        ASSERT_TRUE(parseDottedQuad(address, expected));
        EXPECT_EQ(expected, typed)
            << texts()[0] << "." << texts()[1] << "." << texts()[2] << "." << texts()[3];
    }
    // Backspace empties the octet, then steps back into the one before.
    entry->setValue(0x0A000001u);
    entry->field(1)->SetFocus();
    entry->field(1)->SetInsertionPointEnd();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == entry->field(1); }));
    type("\b\b\b");
    EXPECT_EQ(entry->field(0), wxWindow::FindFocus());
    EXPECT_EQ((std::vector<std::string>{"1", "", "0", "1"}), texts());
    wxValidator::SuppressBellOnError(false);
}

TEST_F(AddressDialogTest, TypedKeysGoThroughTheFilter) {
    dialog->Show();
    wxTextCtrl* field = entry->field(0);
    field->SetValue("");
    field->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == field; }));
    wxValidator::SuppressBellOnError(true);
    wxUIActionSimulator keyboard;
    for (char key : std::string("1234")) {
        keyboard.Char(key);
        // Each key gets 50 ms; the fourth digit would make "1234", past three digits, so the field
        // stays "123".
        pumpUntil([] { return false; }, 50);
    }
    wxValidator::SuppressBellOnError(false);
    EXPECT_EQ("123", field->GetValue());
}

// A validator on a window that is not a text field leaves it alone; finding that out must
// not cast the window to the wrong type first.
TEST_F(AddressDialogTest, ValidatorsOnAnotherKindOfWindowLeaveItAlone) {
    // The validators are attached to a button, not a text field. The octet check's Validate must
    // fail, its transfers must succeed, and neither the octet nor the label may change.
    auto* button = new wxButton(dialog, wxID_ANY, "OK");
    IPValidator::Octet octet = 7;
    IPValidator octetCheck(&octet);
    octetCheck.SetWindow(button);
    EXPECT_FALSE(octetCheck.Validate(dialog));
    EXPECT_TRUE(octetCheck.TransferToWindow());
    EXPECT_TRUE(octetCheck.TransferFromWindow());
    EXPECT_EQ(IPValidator::Octet(7), octet);
    EXPECT_EQ("OK", button->GetLabel());

    AsciiValidator asciiCheck;
    asciiCheck.SetWindow(button);
    // The ASCII validator, unlike the octet one, lets a non-text window pass.
    EXPECT_TRUE(asciiCheck.Validate(dialog));
}

TEST(AsciiValidatorTest, OnlyPrintableAsciiGoesIn) {
    EXPECT_TRUE(AsciiValidator::acceptsKey('a'));
    EXPECT_TRUE(AsciiValidator::acceptsKey(':'));
    EXPECT_TRUE(AsciiValidator::acceptsKey(WXK_BACK));
    // WXK_NONE is expected to be accepted along with printable characters and Backspace.
    EXPECT_TRUE(AsciiValidator::acceptsKey(WXK_NONE));
    EXPECT_FALSE(AsciiValidator::acceptsKey(0xE9)); // é
    EXPECT_FALSE(AsciiValidator::acceptsKey(0x20AC));
    EXPECT_TRUE(AsciiValidator::isPrintableAscii("00:90:E8:00:00:01"));
    // The last character is a two-byte UTF-8 letter, so the string is not all ASCII.
    EXPECT_FALSE(AsciiValidator::isPrintableAscii(wxString::FromUTF8("00:90:E8:00:00:0\xc3\xa9")));
    EXPECT_FALSE(AsciiValidator::isPrintableAscii("tab\there"));
}

TEST(DeviceAddDialogKeysTest, ReturnInAFieldPressesDone) {
    // The dialog has no parent, so the test destroys it itself and pumps events at the end.
    auto* dialog = new DeviceAddDialog(nullptr, wxID_ANY, "Add a New Device");
    dialog->Show();
    dialog->macField()->SetFocus();
    ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == dialog->macField(); }));
    bool done = false;
    // Only the Done button's event is caught. Skip lets the dialog's own handling of wxID_OK still
    // run after the flag is set.
    dialog->Bind(
        wxEVT_BUTTON,
        [&done](wxCommandEvent& event) {
            done = true;
            event.Skip();
        },
        wxID_OK);
    wxUIActionSimulator keyboard;
    // Return is sent while the focus is in the MAC field, not on the button.
    keyboard.Char(WXK_RETURN);
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    dialog->Destroy();
    pumpEvents();
}
