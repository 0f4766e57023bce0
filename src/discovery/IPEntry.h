#pragma once

#include <array>
#include <cstdint>

#include <wx/sizer.h>

#include "discovery/IPValidator.h"

class wxClipboardTextEvent;
class wxCommandEvent;
class wxTextCtrl;
class wxWindow;

namespace kelmot {

/// A four-field dotted-quad address entry (a sizer; its fields are children of the
/// window given). Values are IPv4 addresses in host byte order.
///
/// However text arrives in a field (keys, the clipboard, the X selection's middle click,
/// a program's SetValue) it must leave the field empty or a number the key filter could
/// have typed; anything else is put back with a beep, except a whole dotted address,
/// which fills all four fields. "." and a third digit move on to the next field,
/// Backspace in an empty field back to the one before.
class IPEntry : public wxBoxSizer {
public:
    IPEntry(wxWindow* parent, wxWindowID id);

    /// Shows the four bytes of `value`, octet 0 the most significant. Returns true.
    bool setValue(std::uint32_t value);
    /// Reads every field through its validator and combines the octets into `value`;
    /// false without an output or when a field is empty (an address with a missing octet
    /// is not an address).
    bool getValue(std::uint32_t* value);
    void enable(bool flag);
    void clear() { setValue(0); }

    wxTextCtrl* field(std::size_t n) const { return fields.at(n); }

    /// Fills all four fields when `text` is a dotted address (blanks and line breaks
    /// around it allowed); false, fields untouched, otherwise.
    bool pasteAddress(const wxString& text);

private:
    bool handleKey(std::size_t n, int keyCode);
    void handleText(std::size_t n, wxCommandEvent& event);
    void handlePaste(wxClipboardTextEvent& event);
    void moveTo(std::size_t n, bool selectAll);

    wxWindowID windowId;
    std::array<wxString, 4> accepted; ///< each field's last good text, put back on a refusal
    bool filling = false;
    static constexpr std::size_t NoField = 4;
    std::size_t advancedInto = NoField; ///< the field a third digit just moved into
    std::array<wxTextCtrl*, 4> fields{};
    std::array<std::uint8_t, 4> octets{};
    std::array<IPValidator, 4> validators;
};

} // namespace kelmot
