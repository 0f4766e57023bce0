// The key and paste rules of an address entry's octet fields: whatever is typed or pasted,
// a field is left empty or a number from 0 to 255 without leading zeros.
#include <gtest/gtest.h>

#include <string>

#include "discovery/OctetEditor.h"
#include "support/TraceCapture.h"

using namespace kelmot;
using Action = OctetEditor::Action;
using Field = OctetEditor::Field;

namespace {

// A field written as its text with "|" for the caret or "[...]" around the selection.
Field field(const std::string& shown) {
    // Markers are read as positions in the text collected so far and never become part of it, so
    // "1[2]3" gives text "123" with from 1 and to 2, while "|" sets both ends to one place.
    Field made;
    for (char c : shown) {
        if (c == '|') {
            made.from = made.to = made.text.size();
        } else if (c == '[') {
            made.from = made.text.size();
        } else if (c == ']') {
            made.to = made.text.size();
        } else {
            made.text += c;
        }
    }
    return made;
}

// Writes a field back in the notation field() reads, so every expected result in the tables is
// compared as text: equal ends print a caret, otherwise the selection is bracketed, and text "5"
// with from and to at 0 prints "|5".
std::string shown(const Field& f) {
    // The second substr throws std::out_of_range when from lies past the end of the text, so a
    // result with its caret beyond its text fails the case with an exception.
    if (f.from == f.to) return f.text.substr(0, f.from) + "|" + f.text.substr(f.from);
    return f.text.substr(0, f.from) + "[" + f.text.substr(f.from, f.to - f.from) + "]" +
           f.text.substr(f.to);
}

// Gives each Action its enumerator's name so a mismatch prints as "Refuse" against "Edit"; "?" is
// returned only for a value no case names.
const char* name(Action action) {
    switch (action) {
    case Action::Pass:
        return "Pass";
    case Action::Refuse:
        return "Refuse";
    case Action::Ignore:
        return "Ignore";
    case Action::Edit:
        return "Edit";
    case Action::Advance:
        return "Advance";
    case Action::Next:
        return "Next";
    case Action::Previous:
        return "Previous";
    case Action::Paste:
        return "Paste";
    }
    return "?";
}

} // namespace

// The Places differ in one flag each, and the rows show what each flag changes: with the first
// set, Backspace in an empty field is Ignore instead of Previous; with the second, a complete
// third digit is Edit instead of Advance; with the third, "." is Ignore.
TEST(OctetEditorTest, KeysKeepTheFieldAnOctet) {
    const OctetEditor::Place middle{false, false, false};
    const OctetEditor::Place first{true, false, false};
    const OctetEditor::Place last{false, true, false};
    const OctetEditor::Place advanced{false, false, true};
    // Each row runs the editor once on a fresh field built from before; key holds either a
    // character code or one of OctetEditor's named key constants.
    struct Case {
        const char* before;
        int key;
        OctetEditor::Place place;
        Action action;
        const char* after; // the field afterwards (unchanged unless Edit or Advance)
    } cases[] = {
        // Digits: at most three, below 256, never a leading zero.
        {"|", '1', middle, Action::Edit, "1|"},
        {"12|", '3', last, Action::Edit, "123|"},
        {"12|", '3', middle, Action::Advance, "123|"},
        {"123|", '4', middle, Action::Refuse, "123|"},
        {"25|", '6', middle, Action::Refuse, "25|"},
        {"25|", '5', last, Action::Edit, "255|"},
        {"[192]", '7', middle, Action::Edit, "7|"},
        {"19|", '2', first, Action::Advance, "192|"},
        {"1|5", '2', middle, Action::Edit, "12|5"},  // complete, but typing goes on here
        {"2|", '6', middle, Action::Advance, "26|"}, // no digit fits behind 26
        {"2|", '5', middle, Action::Edit, "25|"},
        {"|", '0', middle, Action::Edit, "0|"}, // the next digit may take its place
        {"|", '0', last, Action::Edit, "0|"},
        {"[0]", '0', middle, Action::Edit, "0|"},
        {"0|", '0', middle, Action::Refuse, "0|"},
        {"|0", '0', middle, Action::Refuse, "|0"},
        {"|19", '0', middle, Action::Refuse, "|19"},
        {"5|", '0', last, Action::Edit, "50|"},
        // The 0 a field shows gives way to the digit typed behind it (no "019").
        {"0|", '1', first, Action::Edit, "1|"},
        {"0|", '5', last, Action::Edit, "5|"},
        {"|0", '5', last, Action::Edit, "5|0"},
        {"[1]05", '0', middle, Action::Refuse, "[1]05"},
        // "." moves on, except right after an octet that moved on by itself.
        {"192|", '.', middle, Action::Next, "192|"},
        {"1|9", '.', first, Action::Next, "1|9"},
        {"[5]", '.', advanced, Action::Ignore, "[5]"},
        {"|", '.', middle, Action::Refuse, "|"},
        {"5|", '.', last, Action::Refuse, "5|"},
        // Removing digits never leaves a leading zero.
        {"12|", OctetEditor::BackspaceKey, middle, Action::Edit, "1|"},
        {"1|05", OctetEditor::BackspaceKey, middle, Action::Refuse, "1|05"},
        {"|105", OctetEditor::DeleteKey, middle, Action::Refuse, "|105"},
        {"10|5", OctetEditor::DeleteKey, middle, Action::Edit, "10|"},
        {"[10]5", OctetEditor::DeleteKey, middle, Action::Edit, "|5"},
        {"[255]", OctetEditor::BackspaceKey, middle, Action::Edit, "|"},
        {"7|", OctetEditor::DeleteKey, middle, Action::Ignore, "7|"},
        {"|7", OctetEditor::BackspaceKey, middle, Action::Ignore, "|7"},
        {"|", OctetEditor::BackspaceKey, middle, Action::Previous, "|"},
        {"|", OctetEditor::BackspaceKey, first, Action::Ignore, "|"},
        {"[1]05", OctetEditor::CutKey, middle, Action::Refuse, "[1]05"},
        {"1[05]", OctetEditor::CutKey, middle, Action::Pass, "1[05]"},
        // The clipboard, the dialog's keys and the caret keys.
        {"1|", OctetEditor::PasteKey, middle, Action::Paste, "1|"},
        {"1|", OctetEditor::ReturnKey, middle, Action::Pass, "1|"},
        {"1|", OctetEditor::EscapeKey, middle, Action::Pass, "1|"},
        {"1|", OctetEditor::TabKey, middle, Action::Pass, "1|"},
        {"1|", OctetEditor::CaretKey, middle, Action::Pass, "1|"},
        {"1|", OctetEditor::CopyKey, middle, Action::Pass, "1|"},
        {"1|", OctetEditor::SelectAllKey, middle, Action::Pass, "1|"},
        {"1|", OctetEditor::SpaceKey, middle, Action::Ignore, "1|"},
        {"1|", 'a', middle, Action::Refuse, "1|"},
        {"1|", '-', middle, Action::Refuse, "1|"},
        {"1|", 0xE9, middle, Action::Refuse, "1|"},
    };
    for (const Case& c : cases) {
        // The key is shown as its number because the named keys have no printable character.
        SCOPED_TRACE(std::string(c.before) + " key " + std::to_string(c.key));
        // Made anew for each case, so it holds what the editor writes to standard error during
        // that case alone, as the next test reads through err().
        test::TraceCapture traces;
        const OctetEditor::KeyResult result = OctetEditor::key(field(c.before), c.key, c.place);
        EXPECT_STREQ(name(c.action), name(result.action));
        // after is a C string, so comparing it with the std::string from shown() compares
        // contents; for most actions the row expects the field handed back unchanged.
        EXPECT_EQ(c.after, shown(result.field));
    }
}

TEST(OctetEditorTest, ALeadingZeroIsExplainedOnStandardError) {
    test::TraceCapture traces;
    // The caret stands before "19", so a 0 typed there would make "019".
    EXPECT_EQ(Action::Refuse, OctetEditor::key(field("|19"), '0', {}).action);
    // Both lines are checked exactly: for "|19" the caret and the selection end are both 0, the
    // text is 2 long, and the parts before and after the caret are 0 and 2 characters long.
    EXPECT_EQ("No leading zeroes 2\n"
              "insPt 0, endSelPt 0, strLen 2, start.Length() = 0 end.Length() = 2\n",
              traces.err());
}

TEST(OctetEditorTest, PasteFillsTheEntryOrGoesInAsTypedOrIsRefused) {
    using Kind = OctetEditor::PasteKind;
    struct Case {
        const char* before;
        const char* pasted;
        Kind kind;
        const char* after;     // the field, for Octet
        std::uint32_t address; // for Address
    } cases[] = {
        {"0|", "10.1.2.3", Kind::Address, "", 0x0A010203u},
        {"|0", "10.1.2.3", Kind::Address, "", 0x0A010203u},
        {"1[2]3", " 192.168.1.20\n", Kind::Address, "", 0xC0A80114u},
        {"|", "\t172.16.0.9\r\n", Kind::Address, "", 0xAC100009u},
        {"|", "0.09.025.6", Kind::Address, "", 0x00091906u}, // shown as 0.9.25.6
        {"|", "192.168.1", Kind::Refused, "", 0},
        {"|", "1.2.3.256", Kind::Refused, "", 0},
        {"|", "10.0.0.1x", Kind::Refused, "", 0},
        {"|", "10.0.0.1 10.0.0.2", Kind::Refused, "", 0},
        {"|", "127.1", Kind::Refused, "", 0},
        {"|", "0x7f.0.0.1", Kind::Refused, "", 0},
        {"|", "1\n2", Kind::Refused, "", 0},
        {"|", "gateway", Kind::Refused, "", 0},
        {"|", "-1", Kind::Refused, "", 0},
        {"|", " ", Kind::Refused, "", 0},
        {"|", "", Kind::Refused, "", 0},
        // A plain number goes in where typing it would.
        {"|", " 7 ", Kind::Octet, "7|", 0},
        {"[10]", "254", Kind::Octet, "254|", 0},
        {"0|", "25", Kind::Octet, "25|", 0},
        {"1|", "2", Kind::Octet, "12|", 0},
        {"1|", "23", Kind::Octet, "123|", 0},
        {"1|", "234", Kind::Refused, "", 0},
        {"|5", "0", Kind::Refused, "", 0},
        {"|", "05", Kind::Refused, "", 0},
        {"|", "256", Kind::Refused, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " pasted '" + c.pasted + "'");
        const OctetEditor::PasteResult result = OctetEditor::paste(field(c.before), c.pasted);
        // PasteKind is cast to int so a mismatch prints as two numbers.
        EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(result.kind));
        // after and address are checked only for the kind they belong to; a Refused row leaves
        // both unread.
        if (c.kind == Kind::Octet) {
            EXPECT_EQ(c.after, shown(result.field));
        }
        if (c.kind == Kind::Address) {
            EXPECT_EQ(c.address, result.address);
        }
    }
}

// The empty text is a valid field, as a field may be left empty, but readOctet refuses it because
// it holds no value.
TEST(OctetEditorTest, OnlyDecimalOctetsWithoutLeadingZerosStandInAField) {
    for (const char* good : {"", "0", "7", "10", "199", "255"})
        EXPECT_TRUE(OctetEditor::isOctetText(good)) << good;
    for (const char* bad :
         {"00", "05", "010", "256", "1000", " 1", "1 ", "+1", "-0", "a", "1.", "\xd9\xa1"})
        EXPECT_FALSE(OctetEditor::isOctetText(bad)) << bad;
    // value starts at 0 so the check below sees 209 only if readOctet wrote it.
    std::uint8_t value = 0;
    EXPECT_FALSE(OctetEditor::readOctet("", value));
    EXPECT_TRUE(OctetEditor::readOctet("209", value));
    EXPECT_EQ(209, value);
}
