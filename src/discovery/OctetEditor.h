#pragma once
// What a key or a paste does to one octet field of a four-field address entry. The rules
// keep every field empty or a decimal number from 0 to 255 without leading zeros, so the
// address the entry hands over is always the one it shows.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelmot {

class OctetEditor {
public:
    /// Keys as the field sees them: a typed character is its own code; the window layer
    /// maps its other keys to these.
    enum Key : int {
        SelectAllKey = 1, ///< Ctrl+A
        CopyKey = 3,      ///< Ctrl+C, Ctrl+Insert
        BackspaceKey = 8,
        TabKey = 9,
        ReturnKey = 13,
        PasteKey = 22, ///< Ctrl+V, Shift+Insert
        CutKey = 24,   ///< Ctrl+X, Shift+Delete
        EscapeKey = 27,
        SpaceKey = 32,
        DeleteKey = 127,
        CaretKey = -1, ///< Home, End, Left and Right: they only move the caret
    };

    enum class Action {
        Pass,     ///< the field, or its dialog (Tab, Return, Escape), handles the key as usual
        Refuse,   ///< swallowed with a beep; nothing changes
        Ignore,   ///< swallowed silently; nothing changes
        Edit,     ///< the field shows `field` (text and selection)
        Advance,  ///< as Edit, then typing goes on in the next field, whose text is selected;
                  ///< a "." typed right after is the one already taken
        Next,     ///< the next field takes the focus, its text selected
        Previous, ///< the previous field takes the focus, caret at its end
        Paste,    ///< the entry pastes what the clipboard holds (see paste)
    };

    /// A field's text and its selection [from, to); from == to is a caret.
    struct Field {
        std::string text;
        std::size_t from = 0;
        std::size_t to = 0;
        bool operator==(const Field& other) const {
            return text == other.text && from == other.from && to == other.to;
        }
    };

    /// Where the field sits in its entry and how the caret got there.
    struct Place {
        bool first = true;
        bool last = true;
        bool advancedInto = false; ///< the field before moved on by itself into this one
    };

    struct KeyResult {
        Action action = Action::Refuse;
        Field field; ///< what the field shows afterwards (Edit and Advance)
    };

    /// What `key` does to `field` at `place`.
    static KeyResult key(const Field& field, int key, const Place& place);

    enum class PasteKind {
        Refused, ///< nothing changes (with a beep)
        Octet,   ///< the field shows `field`
        Address, ///< the four fields show `address` (host byte order)
    };
    struct PasteResult {
        PasteKind kind = PasteKind::Refused;
        Field field;
        std::uint32_t address = 0;
    };

    /// What pasting `text` into `field` does: a dotted address, blanks and line breaks
    /// around it allowed, fills the whole entry wherever the caret is; digits go in where
    /// typing them would, when that leaves the field an octet; anything else is refused.
    static PasteResult paste(const Field& field, const std::string& text);

    /// Whether `text` may stand in a field: empty, or a number from 0 to 255 in decimal
    /// without leading zeros.
    static bool isOctetText(const std::string& text);
    /// The number a non-empty field shows; false for empty or any other text.
    static bool readOctet(const std::string& text, std::uint8_t& value);

private:
    static KeyResult digit(const Field& field, char typed, const Place& place);
    static KeyResult removal(const Field& field, std::size_t from, std::size_t to);
    static bool insertDigits(const Field& field, const std::string& digits, Field& result);
};

} // namespace kelmot
