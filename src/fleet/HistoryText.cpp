/*
 * Turns a Device into history text and back. HistoryText::write visits the device's sections in a
 * fixed order and builds "key = value" lines through Writer; escapeName protects interface names
 * inside keys, escapeValue protects values, and writeAccount writes only the fields accountFields
 * keeps for an account's type. HistoryText::read splits the text into lines, refuses bytes that
 * are not printable, skips blank and "#" lines, and passes each key and value to one Reading.
 * Reading decodes the key, refuses a repeat and hands the line to the handler for its first key
 * part, which stores it in Reading's own fields. Only Reading::finish, after the last line, checks
 * account fields against each account's final type and builds the device, so within a text the
 * lines may come in any order.
 */
#include "fleet/HistoryText.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "platform/PrintableText.h"

namespace kelmot {
namespace {

// readBool accepts only these two spellings, so a flag the writer prints reads back as the same
// flag.
constexpr const char* trueText = "true";
constexpr const char* falseText = "false";

const char* boolText(bool value) {
    return value ? trueText : falseText;
}

// A name inside a key (an interface type) cannot hold what splits keys from values and
// keys into names: the dot, the equals sign and the blank are escaped as well.
std::string escapeName(std::string_view name) {
    // Each of the three separators becomes \x followed by two upper-case hex digits of its byte,
    // so '.' (0x2E) is written \x2E. Every other character goes through printableText one at a
    // time.
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : name) {
        if (c == '.' || c == '=' || c == ' ') {
            escaped += "\\x";
            escaped += digits[(c >> 4) & 0x0F];
            escaped += digits[c & 0x0F];
        } else {
            escaped += printableText(std::string_view(&c, 1));
        }
    }
    return escaped;
}

// Minutes since midnight as HH:MM, both parts padded to two digits: 450 gives hours 7 and rest 30,
// so "7:" becomes "07:" and the result is "07:30"; 65 gives "01:05". This is the start that
// Reading::dialTimes parses.
std::string clockText(std::int32_t minutes) {
    const std::int32_t hours = minutes / 60;
    const std::int32_t rest = minutes % 60;
    std::string text = std::to_string(hours) + ":";
    if (hours < 10) text.insert(0, "0");
    if (rest < 10) text += "0";
    return text + std::to_string(rest);
}

class Writer {
public:
    // An empty value is written as "key =" with no trailing blank. The reader trims around the
    // equals sign, so both spellings read back as empty.
    void line(const std::string& key, const std::string& value) {
        text += key;
        text += value.empty() ? " =" : " = ";
        text += value;
        text += '\n';
    }
    void value(const std::string& key, std::string_view value) {
        line(key, HistoryText::escapeValue(value));
    }
    std::string text;
};

// The fields a session file keeps of an account, in its order: the APN alone for GPRS;
// number, login and password for a telephone line, and the dial options when advanced.
std::vector<std::string> accountFields(const ModemAccount& account) {
    // accountType and advanced are kept for every account. The rest depends on accountType (true
    // is GPRS) and then on advanced. Reading::finish refuses any given field that is missing from
    // this list.
    std::vector<std::string> fields = {"accountType", "advanced"};
    if (account.accountType) {
        fields.emplace_back("modemAPN");
        return fields;
    }
    fields.insert(fields.end(), {"modemNumber", "modemUsername", "modemPassword"});
    if (account.advanced)
        fields.insert(fields.end(),
                      {"testDialtone", "testBusy", "testCarrier", "usePulseDial", "custATCmd",
                       "custATResponse", "custUnamePrompt", "custPasswordPrompt"});
    return fields;
}

void writeAccount(Writer& out, const ModemAccount& a, HistoryText::Secrets secrets) {
    // The name-to-member tables let the field list from accountFields set the output order, while
    // each value is fetched through the member pointers ModemAccount provides.
    const std::string prefix = "modem." + std::to_string(a.accountNum) + ".";
    std::map<std::string, const std::string*> texts;
    for (const ModemAccount::TextField& t : ModemAccount::textFields())
        texts[std::string(t.name)] = &(a.*t.member);
    std::map<std::string, bool> flags = {{"advanced", a.advanced}};
    for (const ModemAccount::FlagField& f : ModemAccount::dialFlagFields())
        flags[std::string(f.name)] = a.*f.member;
    // A password is masked only when Masked is asked for and the password is not empty; an empty
    // one is written empty, so a masked line always means a password was set.
    for (const std::string& field : accountFields(a)) {
        if (field == "accountType")
            out.line(prefix + field, a.accountType ? "GPRS" : "POTS");
        else if (field == "modemPassword")
            out.line(prefix + field,
                     secrets == HistoryText::Secrets::Masked && !a.modemPassword.empty()
                         ? HistoryText::MaskedValue
                         : HistoryText::escapeValue(a.modemPassword));
        else if (flags.count(field) != 0)
            out.line(prefix + field, boolText(flags.at(field)));
        else
            out.value(prefix + field, *texts.at(field));
    }
}

// ---- reading ----

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only blanks and tabs are trimmed. HistoryText::read has already dropped a carriage return that
// ended the line.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Splits at every dot and keeps empty parts: "a..b" gives "a", "", "b". A key with no dot gives
// one part, so parts[0] always exists.
std::vector<std::string> splitKey(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = key.find('.', start);
        parts.push_back(key.substr(start, dot - start));
        if (dot == std::string::npos) return parts;
        start = dot + 1;
    }
}

// Decimal digits with an optional minus sign, nothing else, inside [smallest, largest].
bool readNumber(const std::string& text, long long smallest, long long largest, long long& number) {
    // The length limit still admits a sign and 19 digits. A bare "-" is refused. errno catches a
    // value that overflows within 20 characters, such as 20 nines.
    if (text.empty() || text.size() > 20) return false;
    std::size_t at = text[0] == '-' ? 1 : 0;
    if (at == text.size()) return false;
    for (std::size_t i = at; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    errno = 0;
    char* end = nullptr;
    number = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && number >= smallest && number <= largest;
}

// A number inside a key, in the one spelling the writer gives it (no leading zero, no "-0"),
// so that two spellings can never name one record twice.
bool readKeyNumber(const std::string& text, long long smallest, long long largest,
                   long long& number) {
    // digits is the index of the first digit. "01" and "-01" fail the leading-zero test, "0"
    // passes it because its length is not above digits + 1, and "-0" is refused on its own.
    const std::size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > digits + 1 && text[digits] == '0') return false;
    if (text == "-0") return false;
    return readNumber(text, smallest, largest, number);
}

// What one history text holds before it becomes a device.
class Reading {
public:
    bool line(int number, std::string_view key, std::string_view raw, std::string& why);
    bool finish(Device& device, std::set<std::uint32_t>& masked, std::string& error);

private:
    bool device(const std::vector<std::string>& parts, const std::string& value, std::string& why);
    bool network(const std::vector<std::string>& parts, const std::string& value, std::string& why);
    bool sharing(const std::vector<std::string>& parts, const std::string& value, std::string& why);
    bool dialTimes(const std::vector<std::string>& parts, const std::string& value,
                   std::string& why);
    bool modem(int number, const std::vector<std::string>& parts, std::string_view raw,
               const std::string& value, std::string& why);
    bool applications(const std::vector<std::string>& parts, const std::string& value,
                      std::string& why);

    // Each decoded key with the line it first appeared on, used to refuse a repeat.
    std::map<std::string, int> seen;
    bool haveMac = false;
    MacAddress mac;
    DeviceType type;
    bool haveType = false;
    // Interface records keyed by decoded type and number, created by the first line that names
    // them.
    std::map<std::pair<std::string, std::int32_t>, NetworkSetting> records;
    CGFirewallSettings firewall;
    // These start values stand when the text has no line for the field: interval dialling, times
    // not in UTC, and the largest on-boot dial value.
    bool dialType = true;
    bool displayInUTC = false;
    std::int32_t onBootDial = CGDialTimes::kMaxOnBootDial;
    std::vector<DialInterval> windows;
    // Accounts by number, created by the first modem line that names them. References into a
    // std::map stay valid as more accounts are added.
    std::map<std::uint32_t, ModemAccount> accounts;
    /// Each account's fields as given, with their lines, for the check against its type.
    std::map<std::uint32_t, std::vector<std::pair<std::string, int>>> givenFields;
    std::set<std::uint32_t> maskedAccounts;
    std::map<std::uint32_t, ApplicationEntry> slots;
};

// Anything but the exact lower-case words is refused, including "True" or "1".
bool readBool(const std::string& value, bool& flag, std::string& why) {
    if (value == trueText || value == falseText) {
        flag = value == trueText;
        return true;
    }
    why = quotedText(value) + " is neither true nor false";
    return false;
}

bool readAddress(const std::string& value, Ipv4Address& address, std::string& why) {
    if (address.fromString(value)) return true;
    why = Ipv4Address::refusal(value);
    return false;
}

bool unknownField(const std::string& key, std::string& why) {
    why = "unknown field " + quotedText(key);
    return false;
}

bool Reading::line(int number, std::string_view key, std::string_view raw, std::string& why) {
    if (key.empty()) {
        why = "no section.field before \"=\"";
        return false;
    }
    // Each part is decoded on its own and re-escaped with escapeName. So
    // "network.e\x74h.0.networkIP" and "network.eth.0.networkIP" both give keyText
    // network.eth.0.networkIP and count as one field.
    const std::vector<std::string> parts = splitKey(std::string(key));
    // The key as the writer spells it: two spellings of one field are the same field.
    std::string keyText;
    for (const std::string& part : parts) {
        std::string name;
        if (!readPrintableText(part, name)) {
            why = "the key holds a backslash that starts no \\xNN escape";
            return false;
        }
        keyText += (keyText.empty() ? "" : ".") + escapeName(name);
    }
    // A day's dial windows are a list: each is a line of its own, so adding one is one line.
    if (keyText != "dialtimes.window") {
        // emplace keeps the first line number, and the message reports it.
        const auto first = seen.emplace(keyText, number);
        if (!first.second) {
            why = keyText + " is given twice (first on line " +
                  std::to_string(first.first->second) + ")";
            return false;
        }
    }
    // The mask is compared on the raw value before decoding, because readPrintableText would
    // refuse its backslash.
    const bool masked = raw == HistoryText::MaskedValue;
    std::string value;
    if (!masked && !readPrintableText(raw, value)) {
        why = "the value holds a backslash that starts no \\xNN escape (a backslash itself "
              "is written \\x5C)";
        return false;
    }
    const std::string& section = parts[0];
    // A masked value anywhere but modem.N.modemPassword is refused, so a real value can never be
    // mistaken for a masked one elsewhere.
    if (masked && !(section == "modem" && parts.size() == 3 && parts[2] == "modemPassword")) {
        why = std::string(HistoryText::MaskedValue) + " stands only for a modem password";
        return false;
    }
    if (section == "device") return device(parts, value, why);
    if (section == "network") return network(parts, value, why);
    if (section == "sharing") return sharing(parts, value, why);
    if (section == "dialtimes") return dialTimes(parts, value, why);
    if (section == "modem") return modem(number, parts, raw, value, why);
    if (section == "applications") return applications(parts, value, why);
    why = "unknown section " + quotedText(section);
    return false;
}

bool Reading::device(const std::vector<std::string>& parts, const std::string& value,
                     std::string& why) {
    // A key of any length other than two parts gets an empty field name and is reported as an
    // unknown field.
    const std::string field = parts.size() == 2 ? parts[1] : std::string();
    if (field == "mac") {
        // The all-zero MAC address is refused as well as one that cannot be parsed.
        if (!mac.fromString(value) || mac.isZero()) {
            why = MacAddress::refusal(value);
            return false;
        }
        haveMac = true;
        return true;
    }
    if (field == "type") {
        if (!type.fromName(value)) {
            why = quotedText(value) + " is not a gateway type such as DA7110";
            return false;
        }
        haveType = true;
        return true;
    }
    return unknownField("device." + field, why);
}

bool Reading::network(const std::vector<std::string>& parts, const std::string& value,
                      std::string& why) {
    if (parts.size() != 4) {
        why = "a network field is network.TYPE.NUMBER.FIELD (network.eth.0.networkIP)";
        return false;
    }
    std::string type;
    readPrintableText(parts[1], type); // the key as a whole was checked
    long long number = 0;
    if (!readKeyNumber(parts[2], std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max(), number)) {
        why = quotedText(parts[2]) + " is not an interface number";
        return false;
    }
    // operator[] creates the record on its first field, so fields that are never given keep
    // NetworkSetting's defaults. The type and number are set again from the key on each line.
    NetworkSetting& record = records[{type, static_cast<std::int32_t>(number)}];
    record.deviceType = type;
    record.deviceNum = static_cast<std::int32_t>(number);
    const std::string& field = parts[3];
    if (field == "configType") {
        if (value != "STATIC" && value != "DHCP") {
            why = quotedText(value) + " is neither STATIC nor DHCP";
            return false;
        }
        // configType is true for STATIC and false for DHCP, matching the writer.
        record.configType = value == "STATIC";
        return true;
    }
    if (field == "networkIP") return readAddress(value, record.networkIP, why);
    if (field == "networkMask") return readAddress(value, record.networkMask, why);
    if (field == "networkGateway") return readAddress(value, record.networkGateway, why);
    return unknownField("network.*.*." + field, why);
}

bool Reading::sharing(const std::vector<std::string>& parts, const std::string& value,
                      std::string& why) {
    const std::string field = parts.size() == 2 ? parts[1] : std::string();
    if (field == "natEnabled") {
        bool on = false;
        if (!readBool(value, on, why)) return false;
        firewall.setNatEnabled(on);
        return true;
    }
    if (field == "sharedIF") {
        firewall.setSharedIF(value);
        return true;
    }
    return unknownField("sharing." + field, why);
}

bool Reading::dialTimes(const std::vector<std::string>& parts, const std::string& value,
                        std::string& why) {
    const std::string field = parts.size() == 2 ? parts[1] : std::string();
    if (field == "dialType") {
        if (value != "interval" && value != "always") {
            why = quotedText(value) + " is neither interval nor always";
            return false;
        }
        // dialType is true for interval and false for always, matching the writer.
        dialType = value == "interval";
        return true;
    }
    if (field == "displayInUTC") return readBool(value, displayInUTC, why);
    if (field == "onBootDial") {
        long long number = 0;
        if (!readNumber(value, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max(), number)) {
            why = quotedText(value) + " is not a whole number";
            return false;
        }
        onBootDial = static_cast<std::int32_t>(number);
        return true;
    }
    if (field == "window") {
        // "HH:MM MINUTES": the start in UTC and the length.
        long long hours = 0, minutes = 0, length = 0;
        // The positions are fixed: the colon must be at index 2 and the first blank at index 5.
        // "07:30 90" gives hours 7, minutes 30 and length 90, stored as a start of 450 minutes;
        // "7:30 90" fails because its colon is at index 1.
        const std::size_t colon = value.find(':');
        const std::size_t blank = value.find(' ');
        const bool parsed = colon == 2 && blank == 5 && value.size() > 6 &&
                            readNumber(value.substr(0, 2), 0, 23, hours) &&
                            readNumber(value.substr(3, 2), 0, 59, minutes) &&
                            readNumber(value.substr(6), 1, DialInterval::kMinutesPerDay, length);
        if (!parsed) {
            why = quotedText(value) +
                  " is not a dial window \"HH:MM MINUTES\" (start in UTC, 1 to 1440 minutes)";
            return false;
        }
        // The limit is checked before adding, so the error names the line that would go past
        // kMaxIntervals.
        if (windows.size() == CGDialTimes::kMaxIntervals) {
            why = "more than " + std::to_string(CGDialTimes::kMaxIntervals) + " dial windows";
            return false;
        }
        windows.emplace_back(static_cast<std::int32_t>(hours * 60 + minutes),
                             static_cast<std::uint32_t>(length));
        return true;
    }
    return unknownField("dialtimes." + field, why);
}

bool Reading::modem(int number, const std::vector<std::string>& parts, std::string_view raw,
                    const std::string& value, std::string& why) {
    long long accountNumber = 0;
    // The account number must be in its one key spelling and within 0 to kMaxAccountNum, and the
    // key must have exactly three parts.
    if (parts.size() != 3 ||
        !readKeyNumber(parts[1], 0, CGModemAccounts::kMaxAccountNum, accountNumber)) {
        why = "a modem field is modem.N.FIELD with N from 0 to " +
              std::to_string(CGModemAccounts::kMaxAccountNum);
        return false;
    }
    const auto n = static_cast<std::uint32_t>(accountNumber);
    ModemAccount& a = accounts[n];
    a.accountNum = n;
    const std::string& field = parts[2];
    // Every field is recorded with its line before it is checked. finish then judges it against
    // the account's final type, whichever order the lines came in.
    givenFields[n].emplace_back(field, number);
    // The tables point into the account held in the map, so assigning through them updates that
    // account.
    std::map<std::string, std::string*> texts;
    for (const ModemAccount::TextField& t : ModemAccount::textFields())
        texts[std::string(t.name)] = &(a.*t.member);
    std::map<std::string, bool*> flags = {{"advanced", &a.advanced}};
    for (const ModemAccount::FlagField& f : ModemAccount::dialFlagFields())
        flags[std::string(f.name)] = &(a.*f.member);
    if (field == "accountType") {
        if (value != "GPRS" && value != "POTS") {
            why = quotedText(value) + " is neither GPRS nor POTS";
            return false;
        }
        a.accountType = value == "GPRS";
        return true;
    }
    // The masked password is left empty and the account is noted, for HistoryFolder::unmask or
    // another caller to fill in.
    if (field == "modemPassword" && raw == HistoryText::MaskedValue) {
        maskedAccounts.insert(n);
        a.modemPassword.clear();
        return true;
    }
    if (texts.count(field) != 0) {
        *texts[field] = value;
        return true;
    }
    // The flag table includes advanced as well as the dial flags, so all of them accept only true
    // or false.
    if (flags.count(field) != 0) return readBool(value, *flags[field], why);
    return unknownField("modem.N." + field, why);
}

bool Reading::applications(const std::vector<std::string>& parts, const std::string& value,
                           std::string& why) {
    long long slot = 0;
    // Any 32-bit unsigned slot number is accepted, but only in its one key spelling.
    if (parts.size() != 3 ||
        !readKeyNumber(parts[1], 0, std::numeric_limits<std::uint32_t>::max(), slot)) {
        why = "an applications field is applications.SLOT.FIELD with a slot number";
        return false;
    }
    ApplicationEntry& entry = slots[static_cast<std::uint32_t>(slot)];
    entry.pkgNum = static_cast<std::uint32_t>(slot);
    const std::string& field = parts[2];
    if (field == "active") return readBool(value, entry.active, why);
    if (field == "name") {
        entry.name = value;
        return true;
    }
    return unknownField("applications.N." + field, why);
}

// Runs after the last line: it checks the MAC address and account fields first, then builds each
// settings object from the collected records and puts it on the device.
bool Reading::finish(Device& device, std::set<std::uint32_t>& masked, std::string& error) {
    if (!haveMac) {
        error = "no device.mac line";
        return false;
    }
    // A field the session would not keep for the account's type would be gone after an
    // import: refused rather than dropped without a word.
    for (const auto& [n, given] : givenFields) {
        const std::vector<std::string> kept = accountFields(accounts[n]);
        for (const auto& [field, line] : given) {
            if (std::find(kept.begin(), kept.end(), field) != kept.end()) continue;
            const ModemAccount& a = accounts[n];
            error = "line " + std::to_string(line) + ": modem." + std::to_string(n) + "." + field +
                    " is not kept for " +
                    (a.accountType ? std::string("a GPRS account")
                                   : std::string(a.advanced ? "a POTS account"
                                                            : "a POTS account without "
                                                              "advanced options"));
            return false;
        }
    }
    device.setMac(mac);
    // Without a device.type line the gateway is taken as a DA7110.
    if (!haveType) type.setCode(DeviceType::DA7110);
    device.setType(type);

    CGNetworkSettings network;
    std::map<std::string, std::pair<std::string, std::int32_t>> keys;
    for (const auto& [id, record] : records) {
        // Two different (type, number) keys that give the same interfaceKey are refused rather
        // than both being passed to setInterface.
        const auto clash = keys.emplace(record.interfaceKey(), id);
        if (!clash.second) {
            error = "two network records both named " + quotedText(record.interfaceKey());
            return false;
        }
        network.setInterface(record);
    }
    device.setNetworkSettings(network);
    device.setFirewallSettings(firewall);

    CGDialTimes times;
    times.setDialType(dialType);
    times.setDisplayInUTC(displayInUTC);
    times.setOnBootDial(onBootDial);
    for (const DialInterval& window : windows)
        times.addInterval(window);
    device.setDialTimes(times);

    CGModemAccounts modem;
    for (const auto& entry : accounts)
        modem.setAccount(entry.second);
    device.setModemAccounts(modem);

    CGApplications applications;
    for (const auto& entry : slots)
        applications.setEntry(entry.second);
    device.setApplications(applications);
    // The caller learns which accounts had masked passwords.
    masked = maskedAccounts;
    return true;
}

} // namespace

// Only one blank at each end is escaped; inner blanks survive trimming. So "  a" gives "\x20 a".
// The end is replaced first, so a single " " becomes "\x20" and its front, now a backslash, is
// left alone.
std::string HistoryText::escapeValue(std::string_view value) {
    std::string escaped = printableText(value);
    if (!escaped.empty() && escaped.back() == ' ') escaped.replace(escaped.size() - 1, 1, "\\x20");
    if (!escaped.empty() && escaped.front() == ' ') escaped.replace(0, 1, "\\x20");
    return escaped;
}

// Sections are written in the fixed order device, network, sharing, dialtimes, modem,
// applications. Within network, modem and applications, records follow the order of the containers
// the device returns.
std::string HistoryText::write(const Device& device, Secrets secrets) {
    Writer out;
    out.line("device.mac", device.getMac().toString());
    out.line("device.type", device.getType().name());

    const CGNetworkSettings network = device.getNetworkSettings();
    for (const auto& entry : network.interfaces()) {
        const NetworkSetting& record = entry.second;
        // The type is passed through escapeName so a dot or blank in it cannot split the key. The
        // number comes from to_string, which gives the one spelling readKeyNumber accepts.
        const std::string prefix = "network." + escapeName(record.deviceType) + "." +
                                   std::to_string(record.deviceNum) + ".";
        out.line(prefix + "configType", record.configType ? "STATIC" : "DHCP");
        out.line(prefix + "networkIP", record.networkIP.toString());
        out.line(prefix + "networkMask", record.networkMask.toString());
        out.line(prefix + "networkGateway", record.networkGateway.toString());
    }

    const CGFirewallSettings sharing = device.getFirewallSettings();
    out.line("sharing.natEnabled", boolText(sharing.isNatEnabled()));
    out.value("sharing.sharedIF", sharing.getSharedIF());

    const CGDialTimes times = device.getDialTimes();
    out.line("dialtimes.dialType", times.getDialType() ? "interval" : "always");
    out.line("dialtimes.displayInUTC", boolText(times.getDisplayInUTC()));
    // Written as a plain decimal; the reader accepts any 32-bit value here.
    out.line("dialtimes.onBootDial", std::to_string(times.getOnBootDial()));
    // The list is held in the order of the PC's time zone; the text must not depend on it.
    std::vector<DialInterval> windows = times.getIntervals();
    std::sort(windows.begin(), windows.end());
    for (const DialInterval& window : windows)
        out.line("dialtimes.window",
                 clockText(window.startAt(0)) + " " + std::to_string(window.duration));

    const CGModemAccounts modem = device.getModemAccounts();
    for (const auto& entry : modem.accounts())
        writeAccount(out, entry.second, secrets);

    const CGApplications applications = device.getApplications();
    for (const auto& entry : applications.entries()) {
        const std::string prefix = "applications." + std::to_string(entry.first) + ".";
        out.line(prefix + "active", boolText(entry.second.active));
        out.value(prefix + "name", entry.second.name);
    }
    return out.text;
}

bool HistoryText::read(std::string_view text, Device& device, std::set<std::uint32_t>& masked,
                       std::string& error) {
    Reading reading;
    // Every line is counted, blank and comment lines included, so the numbers in error messages
    // match the lines an editor shows.
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line with no newline is still read. A trailing newline empties the text and ends
        // the loop without counting another line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Lines ending in CRLF read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string where = "line " + std::to_string(number) + ": ";
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            // A tab is let through because trimming treats it as a blank. Any other byte outside
            // 0x20 to 0x7E is refused before decoding, with the byte shown escaped.
            if ((byte < 0x20 && c != '\t') || byte > 0x7E) {
                error = where + "the byte " + printableText(std::string_view(&c, 1)) +
                        " is not printable US-ASCII (write it as \\xNN)";
                return false;
            }
        }
        const std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#') continue;
        // The split is at the first equals sign, so a value may hold one. A key cannot, since the
        // writer escapes it in names.
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            error = where + "not a \"section.field = value\" line";
            return false;
        }
        std::string why;
        if (!reading.line(number, trimmed(content.substr(0, equals)),
                          trimmed(content.substr(equals + 1)), why)) {
            error = where + why;
            return false;
        }
    }
    // finish runs only when every line was accepted, and it reports its own errors.
    return reading.finish(device, masked, error);
}

} // namespace kelmot
