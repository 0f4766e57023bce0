#include "discovery/OctetEditor.h"

#include <algorithm>

#include "platform/DottedQuad.h"
#include "platform/Trace.h"

namespace kelmot {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

OctetEditor::Field clamped(const OctetEditor::Field& field) {
    OctetEditor::Field result = field;
    result.from = std::min(field.from, field.text.size());
    result.to = std::clamp(field.to, result.from, field.text.size());
    return result;
}

std::string trimmed(const std::string& text) {
    const char* const blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

bool OctetEditor::readOctet(const std::string& text, std::uint8_t& value) {
    if (text.empty() || text.size() > 3) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    unsigned number = 0;
    for (char c : text) {
        if (!isDigit(c)) return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > 255) return false;
    value = static_cast<std::uint8_t>(number);
    return true;
}

bool OctetEditor::isOctetText(const std::string& text) {
    std::uint8_t ignored = 0;
    return text.empty() || readOctet(text, ignored);
}

bool OctetEditor::insertDigits(const Field& field, const std::string& digits, Field& result) {
    std::string before = field.text.substr(0, field.from);
    const std::string after = field.text.substr(field.to);
    // The 0 a field shows is a number of its own, not a digit to type after: what is typed
    // behind it takes its place, so "0" and "5" make 5 and never 05.
    if (before == "0") before.clear();
    const std::string text = before + digits + after;
    if (!isOctetText(text) || text.empty()) return false;
    result.text = text;
    result.from = result.to = before.size() + digits.size();
    return true;
}

OctetEditor::KeyResult OctetEditor::digit(const Field& field, char typed, const Place& place) {
    const std::size_t combined = field.from + (field.text.size() - field.to);
    if (typed == '0' && field.from == 0 && combined != 0) {
        traceFormat(TraceChannel::Err, "No leading zeroes %i\n", static_cast<int>(combined));
        traceFormat(TraceChannel::Err,
                    "insPt %li, endSelPt %li, strLen %i, start.Length() = %i "
                    "end.Length() = %i\n",
                    static_cast<long>(field.from), static_cast<long>(field.to),
                    static_cast<int>(combined), static_cast<int>(field.from),
                    static_cast<int>(field.text.size() - field.to));
        return {Action::Refuse, field};
    }
    Field result;
    if (!insertDigits(field, std::string(1, typed), result)) return {Action::Refuse, field};
    // A 0 typed behind the 0 already shown changes nothing: refused as a second zero.
    if (result.text == field.text && field.from == field.to) return {Action::Refuse, field};
    std::uint8_t value = 0;
    readOctet(result.text, value);
    // Complete: three digits, or a value no further digit can follow (26 and above). A 0
    // waits, since the digit typed next takes its place ("0.09" is 0.9).
    const bool complete = result.text.size() == 3 || value * 10 > 255;
    if (complete && result.from == result.text.size() && !place.last)
        return {Action::Advance, result};
    return {Action::Edit, result};
}

OctetEditor::KeyResult OctetEditor::removal(const Field& field, std::size_t from, std::size_t to) {
    Field result;
    result.text = field.text.substr(0, from) + field.text.substr(to);
    result.from = result.to = from;
    // Taking the 1 out of 105 would leave 05: the digits stay and the key beeps.
    if (!isOctetText(result.text)) return {Action::Refuse, field};
    return {Action::Edit, result};
}

OctetEditor::KeyResult OctetEditor::key(const Field& given, int key, const Place& place) {
    const Field field = clamped(given);
    if (key >= '0' && key <= '9') return digit(field, static_cast<char>(key), place);
    const bool selection = field.from != field.to;
    switch (key) {
    case '.':
        // "192" moved on by itself: the dot typed next is the one already taken.
        if (place.advancedInto) return {Action::Ignore, field};
        if (field.text.empty() || place.last) return {Action::Refuse, field};
        return {Action::Next, field};
    case BackspaceKey:
        if (selection) return removal(field, field.from, field.to);
        if (field.text.empty() && !place.first) return {Action::Previous, field};
        if (field.from == 0) return {Action::Ignore, field};
        return removal(field, field.from - 1, field.from);
    case DeleteKey:
        if (selection) return removal(field, field.from, field.to);
        if (field.from == field.text.size()) return {Action::Ignore, field};
        return removal(field, field.from, field.from + 1);
    case CutKey:
        // The field itself cuts (the clipboard gets the digits) when what stays is an octet.
        if (selection && removal(field, field.from, field.to).action == Action::Refuse)
            return {Action::Refuse, field};
        return {Action::Pass, field};
    case PasteKey:
        return {Action::Paste, field};
    case SpaceKey:
        return {Action::Ignore, field};
    case SelectAllKey:
    case CopyKey:
    case TabKey:
    case ReturnKey:
    case EscapeKey:
    case CaretKey:
        return {Action::Pass, field};
    default:
        return {Action::Refuse, field};
    }
}

OctetEditor::PasteResult OctetEditor::paste(const Field& given, const std::string& text) {
    const Field field = clamped(given);
    PasteResult result;
    const std::string pasted = trimmed(text);
    if (pasted.empty()) return result;
    if (pasted.find('.') != std::string::npos) {
        if (parseDottedQuad(pasted, result.address)) result.kind = PasteKind::Address;
        return result;
    }
    if (!std::all_of(pasted.begin(), pasted.end(), isDigit)) return result;
    // A number goes in as if typed over the selection, refused where it would leave a
    // leading zero or a value above 255.
    if (insertDigits(field, pasted, result.field)) result.kind = PasteKind::Octet;
    return result;
}

} // namespace kelmot
