#pragma once

#include <array>
#include <cstdint>

#include <wx/sizer.h>

#include "discovery/IPValidator.h"
#include "discovery/OctetEditor.h"

class wxClipboardTextEvent;
class wxCommandEvent;
class wxFocusEvent;
class wxMouseEvent;
class wxTextCtrl;
class wxWindow;

namespace kelmot {

/// A four-field dotted-quad address entry (a sizer; its fields are children of the
/// window given). Values are IPv4 addresses in host byte order.
///
/// Every field stays empty or a decimal number from 0 to 255 without leading zeros,
/// however text arrives (keys, the clipboard, the X selection's middle click, a program's
/// SetValue): the rules are OctetEditor's, anything else is refused with a beep. Clicking
/// or tabbing into a field selects its text; "." and a completed octet move on to the
/// next field, Backspace in an empty field back to the one before; a pasted dotted address
/// fills all four fields wherever the caret is.
class IPEntry : public wxBoxSizer {
public:
    IPEntry(wxWindow* parent, wxWindowID id);

    /// Shows the four bytes of `value`, octet 0 the most significant. Returns true.
    bool setValue(std::uint32_t value);
    /// Reads every field through its validator and combines the octets into `value`;
    /// false, `value` untouched, without an output or when a field is empty (an address
    /// with a missing octet is not an address).
    bool getValue(std::uint32_t* value);
    void enable(bool flag);
    void clear() { setValue(0); }

    wxTextCtrl* field(std::size_t n) const { return fields.at(n); }

    /// Puts the focus into the first empty field, its caret there; false when none is empty.
    bool focusFirstEmpty();
    /// Pastes `text` into field `n` at `at` (its text and selection) by OctetEditor's
    /// rules: a dotted address fills all four fields. False, with a beep and nothing
    /// changed, when refused.
    bool pasteInto(std::size_t n, const wxString& text, const OctetEditor::Field& at);

private:
    static constexpr std::size_t NoField = 4;

    bool handleKey(std::size_t n, int key);
    void handleText(std::size_t n, wxCommandEvent& event);
    void handlePaste(std::size_t n, wxClipboardTextEvent& event);
    void handleMiddleClick(std::size_t n, wxMouseEvent& event);
    void handleFocus(std::size_t n, wxFocusEvent& event);
    void show(std::size_t n, const OctetEditor::Field& shown);
    void moveTo(std::size_t n, bool selectAll);
    static void beep();

    wxWindowID windowId;
    std::array<wxString, 4> accepted; ///< each field's last good text, put back on a refusal
    bool filling = false;
    std::size_t advancedInto = NoField; ///< the field a completed octet just moved into
    std::size_t caretAtEnd = NoField;   ///< the field Backspace moved back into
    std::size_t clickedInto = NoField;  ///< the field a mouse click is giving the focus to
    unsigned keyCount = 0;              ///< keys handled so far, to tell what came first
    std::array<wxTextCtrl*, 4> fields{};
    std::array<IPValidator::Octet, 4> octets{};
    std::array<IPValidator, 4> validators;
};

} // namespace kelmot
