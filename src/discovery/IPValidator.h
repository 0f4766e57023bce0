#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/validate.h>

#include "discovery/OctetEditor.h"

class wxTextCtrl;

namespace kelmot {

/// Validator of one octet field of an IPEntry: lets only keystrokes through that keep the
/// field empty or a number from 0 to 255 without leading zeros (the rules are
/// OctetEditor's), and moves the value between the field and its octet.
class IPValidator : public wxValidator {
public:
    /// An octet's value; empty while its field is empty.
    using Octet = std::optional<std::uint8_t>;
    /// Takes every key (as OctetEditor::key sees it) in place of the field's own filter,
    /// for an entry whose fields move on, back and paste together; true lets the field
    /// have the key.
    using KeyHook = std::function<bool(int key)>;

    /// `octet` (not owned) holds the field's value; copies share it.
    explicit IPValidator(Octet* octet);
    IPValidator(const IPValidator& other);
    IPValidator& operator=(const IPValidator&) = delete;

    wxObject* Clone() const override { return new IPValidator(*this); }
    /// True and the value stored when the text is an octet; true for an empty field (the
    /// entry refuses it as a whole); otherwise the field shows the octet again. Silent.
    bool Validate(wxWindow* parent) override;
    /// Shows the octet in decimal, or nothing for an empty one.
    bool TransferToWindow() override;
    /// Stores the field's octet (empty for an empty field); false, nothing stored, for
    /// text that is no octet.
    bool TransferFromWindow() override;

    /// The key filter: whether `keyCode` (a GUI library key code) typed into `text`,
    /// whose selection runs from `from` to `to`, is taken rather than refused with a beep.
    static bool acceptsKey(const wxString& text, long from, long to, int keyCode);
    /// The key event as the octet rules see it.
    static int editorKey(const wxKeyEvent& event);
    /// A field's text and selection for the octet rules.
    static OctetEditor::Field editorField(const wxTextCtrl* field);

    /// Copies made after this (the field's own) hand every key to `hook`.
    void setKeyHook(KeyHook hook) { keyHook = std::move(hook); }

private:
    void handleChar(wxKeyEvent& event);
    wxTextCtrl* field() const;

    Octet* octet;
    KeyHook keyHook;
};

} // namespace kelmot
