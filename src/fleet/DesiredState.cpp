/*
 * Turns a desired-state JSON document into a DesiredState and lays it over a gateway's reported
 * Device. DesiredStateReader walks the parsed JSON one section at a time. It builds each section
 * in a local and stores it in `out` only when every member passed, and it stops at the first
 * refusal, recording the member's path in `problem`. parse and readFile are the entry points, and
 * parse hands back its result only on success. target then copies the gateway's Device and
 * overwrites just the fields the document set, and compare runs DeviceComparison between that
 * target and the gateway for each managed readable section.
 */
#include "fleet/DesiredState.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "fleet/DeviceComparison.h"
#include "fleet/SectionText.h"
#include "model/JsonText.h"
#include "platform/FileSystem.h"
#include "platform/PrintableText.h"
#include "platform/RegularFile.h"

namespace kelmot {

// Any value other than Always is named "changed", so both names round-trip through
// writeOnlyRuleFromName.
const char* writeOnlyRuleName(WriteOnlyRule rule) {
    return rule == WriteOnlyRule::Always ? "always" : "changed";
}

// Names are matched exactly and case-sensitively; on a false return `rule` is left as it was.
bool writeOnlyRuleFromName(const std::string& name, WriteOnlyRule& rule) {
    if (name == "always") {
        rule = WriteOnlyRule::Always;
    } else if (name == "changed") {
        rule = WriteOnlyRule::Changed;
    } else {
        return false;
    }
    return true;
}

std::string DesiredPackage::expectedName() const {
    if (name) return *name;
    // Package paths may come from either kind of system; the gateway is told the last part.
    const std::size_t cut = file.find_last_of("/\\");
    // The cut comes after the last slash or backslash, so "/srv/pkgs/app.tgz" and
    // "C:\pkgs\app.tgz" both give "app.tgz". A file with neither separator is returned whole, and
    // a path ending in a separator gives an empty name.
    return cut == std::string::npos ? file : file.substr(cut + 1);
}

bool DesiredPackage::namedBy(const std::string& shown) const {
    const std::string expected = expectedName();
    // A name the document states outright must match exactly, with nothing the gateway appended.
    if (name) return shown == expected;
    // For a file-derived name "app.tgz", a shown "app.tgz" or "app.tgz 40960" matches, while
    // "app.tgz2" fails because the next character is not a blank. An empty expected name never
    // matches.
    if (expected.empty() || shown.compare(0, expected.size(), expected) != 0) return false;
    return shown.size() == expected.size() || shown[expected.size()] == ' ';
}

// Walks the document with the path of the member being read, so every refusal names it.
struct DesiredStateReader {
    using Json = nlohmann::json;

    // The state being filled; each section is assigned into it only after all its members were
    // read.
    DesiredState& out;
    // The first refusal, already prefixed with the member path; reading stops there, so it is not
    // overwritten.
    std::string problem;
    // Member names and "[i]" index parts, from the document root down to the value being read.
    std::vector<std::string> path;

    // Joins the path with dots except before index parts: {"applications","[2]","pkgNum"} gives
    // "applications[2].pkgNum", and an empty path reads "the document".
    std::string here() const {
        std::string text;
        for (const std::string& part : path) {
            if (!text.empty() && part[0] != '[') text += '.';
            text += part;
        }
        return text.empty() ? "the document" : text;
    }

    // Always returns false, so checks can be written as `return fail(...)` or `ok || fail(...)`.
    bool fail(const std::string& why) {
        problem = here() + ": " + why;
        return false;
    }

    // Runs `read` with `name` pushed on the path.
    bool inside(const std::string& name, const std::function<bool()>& read) {
        path.push_back(name);
        const bool ok = read();
        // The name is popped only on success. After a refusal the path is left as it stands, and
        // `problem` was already built from it, since every caller stops reading on false.
        if (ok) path.pop_back();
        return ok;
    }

    // Refuses every member of `object` that `known` does not list.
    bool onlyKnown(const Json& object, std::initializer_list<const char*> known) {
        // nlohmann::json objects iterate their keys in sorted order, so with several unknown
        // members the alphabetically first one is reported.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const bool listed = std::any_of(known.begin(), known.end(),
                                            [&](const char* name) { return it.key() == name; });
            if (!listed) return fail("unknown member " + quotedText(it.key()));
        }
        return true;
    }

    // The `||` form returns true for an object and otherwise the false from fail.
    bool object(const Json& value) { return value.is_object() || fail("must be an object"); }

    bool text(const Json& value, std::string& into) {
        if (!value.is_string()) return fail("must be a string");
        into = value.get<std::string>();
        return true;
    }

    bool flag(const Json& value, bool& into) {
        if (!value.is_boolean()) return fail("must be true or false");
        into = value.get<bool>();
        return true;
    }

    bool number(const Json& value, std::int64_t low, std::int64_t high, std::int64_t& into) {
        // Floating-point and non-numeric values are refused outright, so both 3.0 and "3" fail.
        if (!value.is_number_integer())
            return fail("must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
        const bool negative = value.is_number_integer() && !value.is_number_unsigned() &&
                              value.get<std::int64_t>() < 0;
        // An unsigned value above the largest int64, say 18446744073709551615, is refused here,
        // before get<std::int64_t> could turn it into a negative number that might pass the range
        // check.
        if (!negative && value.get<std::uint64_t>() >
                             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return fail("must be from " + std::to_string(low) + " to " + std::to_string(high));
        const std::int64_t n = value.get<std::int64_t>();
        // Both bounds are inclusive: with low 1 and high 60, 0 and 61 are refused while 1 and 60
        // are kept.
        if (n < low || n > high)
            return fail(std::to_string(n) + " is outside " + std::to_string(low) + " to " +
                        std::to_string(high));
        into = n;
        return true;
    }

    bool address(const Json& value, std::optional<Ipv4Address>& into) {
        std::string t;
        if (!text(value, t)) return false;
        Ipv4Address a;
        // Text that is not an address is refused with Ipv4Address's own wording; `into` is set
        // only for a valid one.
        if (!a.fromString(t)) return fail(Ipv4Address::refusal(t));
        into = a;
        return true;
    }

    // Either member may be absent; each present one is read under its own name.
    template <class Read> bool member(const Json& object, const char* name, Read read) {
        auto it = object.find(name);
        // An absent member leaves its optional unset, which target reads as keeping the gateway's
        // value.
        if (it == object.end()) return true;
        return inside(name, [&] { return read(*it); });
    }

    bool interface(const Json& value) {
        if (!object(value) ||
            !onlyKnown(value, {"configType", "networkIP", "networkMask", "networkGateway"}))
            return false;
        // Built in a local and stored by the final comma expression only when every member passed.
        // An empty {} still sets out.eth0, so Network counts as managed with no field changed.
        DesiredState::Interface eth0;
        return member(value, "configType",
                      [&](const Json& v) {
                          std::string t;
                          if (!text(v, t)) return false;
                          // Exact, case-sensitive words; "STATIC" sets configStatic true and
                          // "DHCP" sets it false.
                          if (t != "STATIC" && t != "DHCP") return fail("must be STATIC or DHCP");
                          eth0.configStatic = t == "STATIC";
                          return true;
                      }) &&
               member(value, "networkIP", [&](const Json& v) { return address(v, eth0.ip); }) &&
               member(value, "networkMask", [&](const Json& v) { return address(v, eth0.mask); }) &&
               member(value, "networkGateway",
                      [&](const Json& v) { return address(v, eth0.gateway); }) &&
               (out.eth0 = eth0, true);
    }

    bool network(const Json& value) {
        if (!object(value)) return false;
        // Any key other than eth0 is refused. An empty network object sets nothing, so the Network
        // section then stays unmanaged.
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != "eth0")
                return fail("unknown interface " + quotedText(it.key()) +
                            " (only eth0 is managed)");
        return member(value, "eth0", [&](const Json& v) { return interface(v); });
    }

    bool sharing(const Json& value) {
        if (!object(value) || !onlyKnown(value, {"natEnabled", "sharedIF"})) return false;
        DesiredState::Sharing s;
        return member(value, "natEnabled",
                      [&](const Json& v) {
                          bool b = false;
                          if (!flag(v, b)) return false;
                          s.natEnabled = b;
                          return true;
                      }) &&
               member(value, "sharedIF",
                      [&](const Json& v) {
                          std::string t;
                          if (!text(v, t)) return false;
                          // Any string is accepted for sharedIF, the empty one included.
                          s.sharedIF = t;
                          return true;
                      }) &&
               (out.sharing = s, true);
    }

    // A window's start as minutes after midnight UTC, or as "HH:MM".
    bool start(const Json& value, std::int64_t& minutes) {
        // A number is taken as minutes, from 0 to one less than kMinutesPerDay.
        if (!value.is_string()) return number(value, 0, DialInterval::kMinutesPerDay - 1, minutes);
        const std::string t = value.get<std::string>();
        // Only the exact five-character form passes, so "7:30" and "07:30:00" are refused.
        const bool shaped = t.size() == 5 && t[2] == ':' && std::isdigit((unsigned char)t[0]) &&
                            std::isdigit((unsigned char)t[1]) &&
                            std::isdigit((unsigned char)t[3]) && std::isdigit((unsigned char)t[4]);
        const int h = shaped ? (t[0] - '0') * 10 + (t[1] - '0') : 0;
        const int m = shaped ? (t[3] - '0') * 10 + (t[4] - '0') : 0;
        if (!shaped || h > 23 || m > 59)
            return fail(quotedText(t) + " is not a time of day such as 23:00");
        // For "07:30", 7 * 60 + 30 gives 450; "24:00" and "12:60" were already refused above.
        minutes = h * 60 + m;
        return true;
    }

    bool intervals(const Json& value, std::vector<DialInterval>& windows) {
        if (!value.is_array()) return fail("must be an array");
        // The count is checked before any window is read, so an overlong array is refused without
        // naming a window.
        if (value.size() > CGDialTimes::kMaxIntervals)
            return fail("holds more than " + std::to_string(CGDialTimes::kMaxIntervals) +
                        " windows");
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::int64_t s = 0, d = 0;
            const bool ok = inside("[" + std::to_string(i) + "]", [&] {
                const Json& w = value[i];
                if (!object(w) || !onlyKnown(w, {"start", "duration"})) return false;
                // A window missing either member is refused rather than left partly unset.
                if (!w.contains("start") || !w.contains("duration"))
                    return fail("needs both start and duration");
                return inside("start", [&] { return start(w["start"], s); }) &&
                       inside("duration", [&] {
                           return number(w["duration"], 1, DialInterval::kMinutesPerDay, d);
                       });
            });
            if (!ok) return false;
            // The casts lose nothing, since start and duration were range-checked to fit within a
            // day's minutes.
            windows.emplace_back(static_cast<std::int32_t>(s), static_cast<std::uint32_t>(d));
        }
        return true;
    }

    bool dialTimes(const Json& value) {
        if (!object(value) || !onlyKnown(value, {"dialType", "onBootDial", "intervals"}))
            return false;
        DesiredState::DialTimes d;
        return member(value, "dialType",
                      [&](const Json& v) {
                          std::string t;
                          if (!text(v, t)) return false;
                          if (t != "interval" && t != "always")
                              return fail("must be interval or always");
                          // "interval" sets dialType true and "always" sets it false.
                          d.dialType = t == "interval";
                          return true;
                      }) &&
               member(value, "onBootDial",
                      [&](const Json& v) {
                          std::int64_t n = 0;
                          if (!number(v, 0, CGDialTimes::kMaxOnBootDial, n)) return false;
                          d.onBootDial = static_cast<std::int32_t>(n);
                          return true;
                      }) &&
               member(value, "intervals",
                      [&](const Json& v) {
                          std::vector<DialInterval> windows;
                          if (!intervals(v, windows)) return false;
                          // A present list, even [], replaces the gateway's windows in target, so
                          // [] clears them all.
                          d.intervals = windows;
                          return true;
                      }) &&
               (out.dialTimes = d, true);
    }

    bool package(const Json& value, std::set<std::uint32_t>& seen) {
        if (!object(value) || !onlyKnown(value, {"pkgNum", "active", "name", "file"})) return false;
        // pkgNum is read before the other members, so a duplicate slot is refused under pkgNum's
        // own index.
        if (!value.contains("pkgNum")) return fail("needs pkgNum");
        DesiredPackage slot;
        std::int64_t n = 0;
        if (!inside("pkgNum", [&] { return number(value["pkgNum"], 0, 255, n); })) return false;
        slot.pkgNum = static_cast<std::uint32_t>(n);
        // `seen` is shared by the whole applications array, so listing slot 3 twice refuses the
        // second entry.
        if (!seen.insert(slot.pkgNum).second)
            return fail("slot " + std::to_string(n) + " is listed twice");
        return member(value, "active",
                      [&](const Json& v) {
                          bool b = false;
                          if (!flag(v, b)) return false;
                          slot.active = b;
                          return true;
                      }) &&
               member(value, "name",
                      [&](const Json& v) {
                          std::string t;
                          if (!text(v, t)) return false;
                          slot.name = t;
                          return true;
                      }) &&
               member(value, "file",
                      [&](const Json& v) {
                          if (!text(v, slot.file)) return false;
                          // A present but empty file is refused here. An absent one leaves `file`
                          // empty, which the next check treats as no file.
                          return !slot.file.empty() || fail("the file name is empty");
                      }) &&
               (slot.name || !slot.file.empty() ||
                fail("needs a name or a file to say which package the slot holds")) &&
               (out.slots.push_back(slot), true);
    }

    bool applications(const Json& value) {
        if (!value.is_array()) return fail("must be an array");
        // Set before the entries are read, so even [] makes Applications a managed section, for
        // which compare then finds no slot to report.
        out.hasApplications = true;
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i < value.size(); ++i)
            if (!inside("[" + std::to_string(i) + "]", [&] { return package(value[i], seen); }))
                return false;
        // Slots are sorted by pkgNum once all are read. The numbers are unique, so the order is
        // strict whatever order the document used.
        std::sort(
            out.slots.begin(), out.slots.end(),
            [](const DesiredPackage& a, const DesiredPackage& b) { return a.pkgNum < b.pkgNum; });
        return true;
    }

    bool account(const Json& value, CGModemAccounts& table) {
        if (!object(value) ||
            !onlyKnown(value, {"accountNum", "accountType", "advanced", "modemAPN", "modemNumber",
                               "modemUsername", "modemPassword", "testDialtone", "testBusy",
                               "testCarrier", "usePulseDial", "custATCmd", "custATResponse",
                               "custUnamePrompt", "custPasswordPrompt"}))
            return false;
        // accountNum is required and read first, so a duplicate is caught against the accounts
        // already in `table`.
        if (!value.contains("accountNum")) return fail("needs accountNum");
        ModemAccount a;
        std::int64_t n = 0;
        if (!inside("accountNum", [&] {
                return number(value["accountNum"], 0, CGModemAccounts::kMaxAccountNum, n);
            }))
            return false;
        a.accountNum = static_cast<std::uint32_t>(n);
        if (table.accounts().count(a.accountNum))
            return fail("account " + std::to_string(n) + " is listed twice");
        // Text members are read through the name and member pointer of each entry
        // ModemAccount::textFields() gives. Any such name must also appear in the onlyKnown list
        // above, or the member is refused before reaching here.
        for (const ModemAccount::TextField& t : ModemAccount::textFields())
            if (!member(value, std::string(t.name).c_str(),
                        [&](const Json& v) { return text(v, a.*t.member); }))
                return false;
        for (const ModemAccount::FlagField& f : ModemAccount::dialFlagFields())
            if (!member(value, std::string(f.name).c_str(),
                        [&](const Json& v) { return flag(v, a.*f.member); }))
                return false;
        if (!member(value, "advanced", [&](const Json& v) { return flag(v, a.advanced); }))
            return false;
        if (!member(value, "accountType", [&](const Json& v) {
                std::string t;
                if (!text(v, t)) return false;
                if (t != "GPRS" && t != "POTS") return fail("must be GPRS or POTS");
                // "GPRS" sets accountType true and "POTS" sets it false; DeviceApplier's
                // hasDialLine checks the APN for true and the number for false.
                a.accountType = t == "GPRS";
                return true;
            }))
            return false;
        // The account enters the table only after every member passed.
        table.setAccount(a);
        return true;
    }

    bool modem(const Json& value) {
        if (!value.is_array()) return fail("must be an array");
        // The table is built locally and stored in out.modem only when every account and the
        // whole-table dial-file check passed.
        CGModemAccounts table;
        for (std::size_t i = 0; i < value.size(); ++i)
            if (!inside("[" + std::to_string(i) + "]", [&] { return account(value[i], table); }))
                return false;
        // Refused here rather than at the gateway, so that --check finds it too.
        const std::string why = table.dialFileProblem();
        if (!why.empty()) return fail(why);
        out.modem = table;
        return true;
    }

    bool document(const Json& value) {
        if (!value.is_object()) return fail("must be a JSON object");
        if (!onlyKnown(value, {"schema", "mac", "address", "network", "sharing", "dialtimes",
                               "applications", "modem"}))
            return false;
        // Members are read in this order, so when several are wrong the refusal comes from schema
        // first, then mac, and so on. An absent schema is accepted, but a present one must equal
        // JsonSchemaVersion exactly.
        return member(value, "schema",
                      [&](const Json& v) {
                          std::string t;
                          if (!text(v, t)) return false;
                          return t == JsonSchemaVersion ||
                                 fail(quotedText(t) + " is not a schema this kelmotctl reads (" +
                                      JsonSchemaVersion + ")");
                      }) &&
               member(value, "mac",
                      [&](const Json& v) {
                          // null is accepted as naming no gateway and leaves out.mac unset.
                          if (v.is_null()) return true;
                          std::string t;
                          if (!text(v, t)) return false;
                          MacAddress m;
                          // An all-zero MAC is refused even when it parses.
                          if (!m.fromString(t) || m.isZero()) return fail(MacAddress::refusal(t));
                          out.mac = m;
                          return true;
                      }) &&
               member(value, "address",
                      [&](const Json& v) {
                          // Where the gateway was when the document was made; the command
                          // line says where it is now.
                          std::optional<Ipv4Address> ignored;
                          // The address is checked for form and then dropped; null is accepted.
                          return v.is_null() || address(v, ignored);
                      }) &&
               member(value, "network", [&](const Json& v) { return network(v); }) &&
               member(value, "sharing", [&](const Json& v) { return sharing(v); }) &&
               member(value, "dialtimes", [&](const Json& v) { return dialTimes(v); }) &&
               member(value, "applications", [&](const Json& v) { return applications(v); }) &&
               member(value, "modem", [&](const Json& v) { return modem(v); });
    }

    // `kelmotctl state`'s own output: its "state" is the document, its "mac" the gateway.
    bool stateOutput(const Json& value) {
        // A state report without an object "state" is refused whole.
        if (!value.contains("state") || !value["state"].is_object())
            return fail("is a state report of a failed read (its \"state\" is not an object)");
        // A copy of "state" takes the report's top-level schema, mac and address, which replace
        // any members of the same name inside it. Refusals then read as "state.network.eth0...".
        Json merged = value["state"];
        for (const char* name : {"schema", "mac", "address"})
            if (value.contains(name)) merged[name] = value[name];
        return inside("state", [&] { return document(merged); });
    }
};

bool DesiredState::parse(const std::string& text, DesiredState& desired, std::string& problem) {
    // Parsing with no callback and exceptions off yields a discarded value for malformed text
    // instead of throwing.
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        problem = "it is not a JSON document";
        return false;
    }
    DesiredState result;
    DesiredStateReader reader{result, {}, {}};
    // An object with a "command" member is taken as kelmotctl output, and only a "state" report is
    // read.
    const bool isState = value.is_object() && value.contains("command");
    if (isState && value["command"] != "state") {
        problem = "it is a " +
                  (value["command"].is_string() ? quotedText(value["command"].get<std::string>())
                                                : std::string("kelmotctl")) +
                  " report, not a desired state";
        return false;
    }
    if (!(isState ? reader.stateOutput(value) : reader.document(value))) {
        problem = reader.problem;
        return false;
    }
    // `desired` is written only here, so a refused document leaves the caller's value untouched.
    desired = result;
    return true;
}

bool DesiredState::readFile(const std::string& path, DesiredState& desired, std::string& problem) {
    const bool standardInput = path == "-";
    // A path is passed through printableText before it appears in any message.
    const std::string shown = standardInput ? "standard input" : printableText(path);
    std::int64_t size = 0;
    std::FILE* file = standardInput ? stdin : openRegularFile(path, &size);
    if (!file) {
        problem =
            "cannot read " + shown + ": " +
            (errno == EINVAL ? std::string("it is not a regular file") : systemErrorText(errno));
        return false;
    }
    // Standard input tells no size: read one byte past the limit to see it is passed.
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    // fread runs before the size test, so one chunk past the limit is still appended and the loop
    // stops at most 65536 bytes over LargestDocument. A 1048576-byte input is read whole and kept,
    // while 1048577 bytes leave a text one byte over, which is refused below.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 &&
           static_cast<std::int64_t>(text.size()) <= LargestDocument)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    // Standard input is left open; only a file this function opened is closed.
    if (!standardInput) std::fclose(file);
    if (failed) {
        problem = "cannot read " + shown;
        return false;
    }
    if (static_cast<std::int64_t>(text.size()) > LargestDocument) {
        // LargestDocument >> 20 turns the byte limit into whole MiB: 1 << 20 gives 1.
        problem = shown + " holds more than the " + std::to_string(LargestDocument >> 20) +
                  " MiB a desired state may hold";
        return false;
    }
    if (!parse(text, desired, problem)) {
        // The parse problem is prefixed with the shown name, as in "standard input: ...".
        problem = shown + ": " + problem;
        return false;
    }
    return true;
}

std::vector<FleetSection> DesiredState::readableSections() const {
    // Modem is never listed. Applications follows hasApplications, not whether any slot is
    // present.
    std::vector<FleetSection> out;
    if (eth0) out.push_back(FleetSection::Network);
    if (sharing) out.push_back(FleetSection::Sharing);
    if (dialTimes) out.push_back(FleetSection::DialTimes);
    if (hasApplications) out.push_back(FleetSection::Applications);
    return out;
}

Device DesiredState::target(const Device& current) const {
    // Starting from a copy of `current` keeps every field the document leaves unset.
    Device out = current;
    if (eth0) {
        CGNetworkSettings settings = out.getNetworkSettings();
        NetworkSetting record;
        // A gateway without an eth0 record gets a fresh one typed "eth" and numbered 0, with the
        // document's fields laid over its defaults.
        if (!settings.getInterface("eth0", record)) {
            record.deviceType = "eth";
            record.deviceNum = 0;
        }
        // configType receives the configStatic flag, which is true for STATIC.
        if (eth0->configStatic) record.configType = *eth0->configStatic;
        if (eth0->ip) record.networkIP = *eth0->ip;
        if (eth0->mask) record.networkMask = *eth0->mask;
        if (eth0->gateway) record.networkGateway = *eth0->gateway;
        settings.setInterface(record);
        out.setNetworkSettings(settings);
    }
    if (sharing) {
        CGFirewallSettings s = out.getFirewallSettings();
        if (sharing->natEnabled) s.setNatEnabled(*sharing->natEnabled);
        if (sharing->sharedIF) s.setSharedIF(*sharing->sharedIF);
        out.setFirewallSettings(s);
    }
    if (dialTimes) {
        CGDialTimes d = out.getDialTimes();
        if (dialTimes->dialType) d.setDialType(*dialTimes->dialType);
        if (dialTimes->onBootDial) d.setOnBootDial(*dialTimes->onBootDial);
        // A present interval list replaces all of the gateway's windows rather than merging with
        // them.
        if (dialTimes->intervals) {
            d.clearIntervals();
            for (const DialInterval& window : *dialTimes->intervals)
                d.addInterval(window);
        }
        out.setDialTimes(d);
    }
    if (hasApplications) {
        CGApplications apps = out.getApplications();
        for (const DesiredPackage& slot : slots) {
            ApplicationEntry entry = apps.entryFor(slot.pkgNum);
            const auto shown = apps.entries().find(slot.pkgNum);
            // A slot already holding the package keeps what the gateway shows after the
            // name (its size, say): that is the same package.
            if (shown == apps.entries().end() || !slot.namedBy(shown->second.name))
                entry.name = slot.expectedName();
            // An unset active keeps the entry's current flag.
            if (slot.active) entry.active = *slot.active;
            apps.setEntry(entry);
        }
        out.setApplications(apps);
    }
    // The modem table is replaced whole, not merged account by account.
    if (modem) out.setModemAccounts(*modem);
    return out;
}

std::vector<StateChange> DesiredState::compare(const Device& current) const {
    // Comparing against target's result means only fields the document sets can differ.
    const Device wanted = target(current);
    std::vector<StateChange> out;
    // Each difference becomes a StateChange in its section, with its field name prefixed, such as
    // "eth0." for the network.
    auto add = [&](FleetSection section, const std::string& prefix,
                   const std::vector<FieldDifference>& differences) {
        for (const FieldDifference& d : differences)
            out.push_back(StateChange{section, prefix + d.field, d.gateway, d.session});
    };
    // Sections are compared in send order (sharing, dialtimes, applications, network), and modem
    // never appears.
    if (sharing)
        add(FleetSection::Sharing, "",
            DeviceComparison::sharing(wanted.getFirewallSettings(), current.getFirewallSettings()));
    if (dialTimes)
        add(FleetSection::DialTimes, "",
            DeviceComparison::dialTimes(wanted.getDialTimes(), current.getDialTimes()));
    if (hasApplications) {
        // Only the slots the document lists: the others are the gateway's business.
        CGApplications mine, theirs;
        const CGApplications gateway = current.getApplications();
        const auto& reported = gateway.entries();
        // `mine` holds the wanted entry for every listed slot and `theirs` only those the gateway
        // reported, so a listed slot the gateway lacks is compared against nothing.
        for (const DesiredPackage& slot : slots) {
            mine.setEntry(wanted.getApplications().entryFor(slot.pkgNum));
            const auto shown = reported.find(slot.pkgNum);
            if (shown != reported.end()) theirs.setEntry(shown->second);
        }
        add(FleetSection::Applications, "", DeviceComparison::applications(mine, theirs));
    }
    if (eth0) {
        NetworkSetting mine, theirs;
        // Its result is not checked, because target always writes an eth0 record when eth0 is
        // managed.
        wanted.getNetworkSettings().getInterface("eth0", mine);
        // A gateway without eth0 is compared as the same default record target starts from, so
        // deviceType and deviceNum show no difference.
        if (!current.getNetworkSettings().getInterface("eth0", theirs)) {
            theirs.deviceType = "eth";
            theirs.deviceNum = 0;
        }
        add(FleetSection::Network, "eth0.", DeviceComparison::network(mine, theirs));
    }
    return out;
}

} // namespace kelmot
