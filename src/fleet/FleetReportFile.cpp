/*
 * Writes the run's report through fleetJson and replaceFile, and reads a report back into the list
 * of gateways a later run should retry. While the run goes on, writer's observer rewrites the file
 * with "finished" false and an empty session, keeping only its first error; write then gives the
 * last word. Reading refuses a file over LargestReport, then a text nesting deeper than
 * DeepestReport. It then parses with ValuePlaces, so that a bad address or MAC is named with its
 * line, checks schema, command and devices, and keeps each entry whose result is non-zero or whose
 * state is not finished.
 */
#include "fleet/FleetReportFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <nlohmann/json.hpp>

#include "model/JsonText.h"
#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

using Json = nlohmann::json;

// Where in the report text each gateway's "address" and "mac" values end, so that a value
// that is no address or MAC is named with its line. The parser reads through an iterator
// that leaves behind how far it got; when it reports a value, the value's last character is
// the last one read.
class ValuePlaces {
public:
    // A forward iterator over the report text that writes, on each step, how far it has got into a
    // pointer it shares with ValuePlaces.
    class Reader {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        Reader(const char* at, const char** furthest) : at(at), furthest(furthest) {}
        reference operator*() const { return *at; }
        // After any read, `furthest` points one past the last character the parser has taken.
        Reader& operator++() {
            *furthest = ++at;
            return *this;
        }
        Reader operator++(int) {
            Reader before = *this;
            ++*this;
            return before;
        }
        // Equality compares positions only, which is how the parser sees that it reached the end
        // iterator.
        bool operator==(const Reader& other) const { return at == other.at; }
        bool operator!=(const Reader& other) const { return at != other.at; }

    private:
        const char* at;
        const char** furthest;
    };

    // The text is held by reference, so a ValuePlaces must not outlive the string it was given.
    explicit ValuePlaces(const std::string& text) : text(text), furthest(text.data()) {}

    Json parse() {
        // The callback keeps every value. The last argument turns off exceptions, so a malformed
        // text yields a discarded value instead of throwing.
        return Json::parse(
            Reader(text.data(), &furthest), Reader(text.data() + text.size(), &furthest),
            [this](int depth, Json::parse_event_t event, Json& parsed) {
                note(depth, event, parsed);
                return true;
            },
            false);
    }

    /// "line L: " for the value of `key` ("address" or "mac") of gateway `number` (from
    /// 1); empty when it was not seen.
    std::string line(std::size_t number, const std::string& key) const {
        // Any key other than "address" reads the MAC table.
        const auto& ends = key == "address" ? addressEnds : macEnds;
        // Slot 0 is a placeholder so entries count from 1. An end of 0 means the value was not
        // seen, since a value always ends past the first character.
        if (number >= ends.size() || ends[number] == 0) return "";
        const auto end = text.begin() + static_cast<std::ptrdiff_t>(ends[number]);
        return "line " + std::to_string(1 + std::count(text.begin(), end, '\n')) + ": ";
    }

private:
    // Depth 1: the report's own keys; 2: the entries of its "devices" list; 3: their keys.
    void note(int depth, Json::parse_event_t event, const Json& parsed) {
        using Event = Json::parse_event_t;
        // Every top-level key decides whether what follows is the devices list, so values under
        // any other key are never counted.
        if (depth == 1 && event == Event::key) {
            inDevices = parsed == "devices";
        } else if (depth == 1 && event == Event::array_start && inDevices) {
            // The tables restart with the placeholder, so a later "devices" array replaces an
            // earlier one here as it does in the parsed object.
            entry = 0;
            addressEnds.assign(1, 0);
            macEnds.assign(1, 0);
        } else if (depth == 2 && inDevices &&
                   (event == Event::object_start || event == Event::array_start ||
                    event == Event::value)) {
            // Every entry takes a slot whatever its type, so the numbers stay in step with
            // readEntry's count over the same array, non-objects included.
            ++entry;
            addressEnds.push_back(0);
            macEnds.push_back(0);
        } else if (depth == 3 && inDevices && event == Event::key) {
            entryKey = parsed.is_string() ? parsed.get<std::string>() : "";
        } else if (depth == 3 && inDevices && event == Event::value && entry > 0) {
            // The offset lies one past the value's last character, measured from the start of the
            // text.
            const auto end = static_cast<std::size_t>(furthest - text.data());
            if (entryKey == "address") addressEnds[entry] = end;
            if (entryKey == "mac") macEnds[entry] = end;
        }
    }

    const std::string& text;
    const char* furthest;
    bool inDevices = false;
    std::size_t entry = 0;
    std::string entryKey;
    std::vector<std::size_t> addressEnds{0};
    std::vector<std::size_t> macEnds{0};
};

// Reads one gateway entry of a report; false with `error` naming what is wrong with it.
bool readEntry(const Json& entry, std::size_t number, bool& retry, FleetRunner::Target& target,
               std::string& error, const ValuePlaces& places) {
    // Numbered from 1, like ValuePlaces, so the line lookup finds the same entry.
    const std::string which = "gateway " + std::to_string(number);
    if (!entry.is_object()) {
        error = which + " is not a JSON object";
        return false;
    }
    const auto address = entry.find("address");
    const auto mac = entry.find("mac");
    const auto result = entry.find("result");
    // Presence and types are checked first and contents second; the first fault found is the only
    // one reported.
    if (address == entry.end() || !(address->is_null() || address->is_string())) {
        error = which + " has no address (a dotted IPv4 address or null)";
        return false;
    }
    if (mac == entry.end() || !(mac->is_null() || mac->is_string())) {
        error = which + " has no mac (a MAC address or null)";
        return false;
    }
    if (result == entry.end() || !result->is_number_integer()) {
        error = which + " has no whole-number result";
        return false;
    }
    // A null leaves the target's address as constructed, and the same holds for the MAC below.
    if (address->is_string() && !target.address.fromString(address->get<std::string>())) {
        error = places.line(number, "address") + which + ": " +
                Ipv4Address::refusal(address->get<std::string>());
        return false;
    }
    if (mac->is_string() && !target.mac.fromString(mac->get<std::string>())) {
        error = places.line(number, "mac") + which + ": " +
                MacAddress::refusal(mac->get<std::string>());
        return false;
    }
    // Checked after parsing, so an entry whose address and MAC are both null, or both parse to
    // zero, is refused.
    if (target.address.raw() == 0 && target.mac.isZero()) {
        error = which + " has neither an address nor a MAC address";
        return false;
    }
    // A missing "state" counts as finished, so reports written before states existed still read.
    std::string state = gatewayStateName(GatewayState::Finished);
    const auto stated = entry.find("state");
    if (stated != entry.end()) {
        // Compared with gatewayStateName's own texts, so what fleetJson writes and what is read
        // here always agree.
        const bool known =
            stated->is_string() &&
            (*stated == gatewayStateName(GatewayState::Unconfirmed) ||
             *stated == gatewayStateName(GatewayState::NotReached) || *stated == state);
        if (!known) {
            error = which + " has a state other than finished, unconfirmed or not-reached";
            return false;
        }
        state = stated->get<std::string>();
    }
    // Result 0 with state "unconfirmed" is retried; result 0 with "finished" is not; any non-zero
    // result is retried.
    retry = result->get<std::int64_t>() != 0 || state != gatewayStateName(GatewayState::Finished);
    return true;
}

// Whether the arrays and objects of a JSON text nest deeper than `limit`, found in one pass
// that holds nothing: the parser would build (and tear down) every level first.
bool nestedDeeperThan(const std::string& text, int limit) {
    // Counts brackets outside strings only. A backslash escapes the next character, so \" does not
    // end a string. A stray closer only lowers the depth, and such a text fails the parse that
    // follows.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 64, the 65th unclosed opener returns at once, without scanning
            // further.
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// The "schema" a report gives, as JSON text short enough for one line of a message.
std::string versionText(const Json& version) {
    constexpr std::size_t longest = 40;
    // A long string is cut before it is quoted, so its quotes and escapes stay whole: a
    // 50-character schema shows its first 40 characters, quoted, then "...". Any other value is
    // cut on its text.
    if (version.is_string() && version.get_ref<const std::string&>().size() > longest)
        return jsonText(Json(version.get_ref<const std::string&>().substr(0, longest)), -1) + "...";
    const std::string text = jsonText(version, -1);
    return text.size() > longest ? text.substr(0, longest) + "..." : text;
}

} // namespace

bool FleetReportFile::writeAs(const FleetRunSummary& summary,
                              const std::vector<GatewayReport>& reports, std::string& error,
                              const KelmotSettings& session) const {
    // replaceFile's own reason is kept, prefixed with the path.
    if (!replaceFile(filePath, fleetJson(summary, reports, session), error)) {
        error = "cannot write " + filePath + ": " + error;
        return false;
    }
    return true;
}

bool FleetReportFile::write(const std::vector<GatewayReport>& reports, std::string& error,
                            const KelmotSettings& session) const {
    return writeAs(runSummary, reports, error, session);
}

FleetRunner::Snapshot FleetReportFile::writer() {
    // The observer captures `this`, so this object must outlive every use of it. An empty session
    // means backup data appears only in the final write.
    return [this](const std::vector<GatewayReport>& reports) {
        // A run killed between two rewrites leaves this document: it must not pass for a
        // run that ended, let alone one that succeeded.
        FleetRunSummary running = runSummary;
        running.finished = false;
        std::string error;
        // Only the first failure is kept, and the run is not stopped by it.
        if (!writeAs(running, reports, error, KelmotSettings()) && writeError.empty())
            writeError = error;
    };
}

int FleetReportFile::parseRetryList(const std::string& text,
                                    std::vector<FleetRunner::Target>& targets, std::string& error) {
    // Checked before parsing, so a deeply nested text never reaches the parser.
    if (nestedDeeperThan(text, DeepestReport)) {
        error = "it is not a fleet report: it nests deeper than " + std::to_string(DeepestReport) +
                " levels";
        return GwStatus::BadFormat;
    }
    ValuePlaces places(text);
    const Json document = places.parse();
    if (document.is_discarded()) {
        error = "it is not a JSON document";
        return GwStatus::BadFormat;
    }
    // A report of another version may mean anything by its members; one without a version
    // is older than versions and reads as this one.
    const auto version = document.is_object() ? document.find("schema") : document.end();
    if (version != document.end() && *version != JsonSchemaVersion) {
        error = "it is a " + versionText(*version) + " report; this kelmotctl reads " +
                jsonText(Json(JsonSchemaVersion), -1) +
                " reports and older ones without \"schema\"";
        return GwStatus::BadFormat;
    }
    const auto command = document.is_object() ? document.find("command") : document.end();
    if (!document.is_object() || command == document.end() || !command->is_string()) {
        error = "it is not a fleet report: no command";
        return GwStatus::BadFormat;
    }
    const auto devices = document.find("devices");
    if (devices == document.end() || !devices->is_array()) {
        error = "it is not a fleet report: no list of devices";
        return GwStatus::BadFormat;
    }
    std::vector<FleetRunner::Target> found;
    std::size_t number = 0;
    for (const Json& entry : *devices) {
        FleetRunner::Target target;
        bool retry = false;
        // One bad entry refuses the whole report.
        if (!readEntry(entry, ++number, retry, target, error, places)) return GwStatus::BadFormat;
        if (retry) found.push_back(target);
    }
    // `targets` is replaced only on success, so on any error the caller's list stays as it was.
    targets = std::move(found);
    return GwStatus::NoError;
}

int FleetReportFile::readRetryList(const std::string& path,
                                   std::vector<FleetRunner::Target>& targets, std::string& error) {
    std::int64_t size = 0;
    // openRegularFile also reports the size; EINVAL from it is read as "not a regular file".
    std::FILE* file = openRegularFile(path, &size);
    if (!file) {
        error =
            "cannot read " + path + ": " +
            (errno == EINVAL ? std::string("it is not a regular file") : systemErrorText(errno));
        return GwStatus::SourceAccessFailed;
    }
    // The size is checked before anything is read. The message gives the limit in MiB: 16 for
    // LargestReport.
    if (size > LargestReport) {
        std::fclose(file);
        error = path + " holds " + std::to_string(size) + " bytes, more than the " +
                std::to_string(LargestReport >> 20) + " MiB a fleet report may hold";
        return GwStatus::SourceAccessFailed;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    // An empty file skips fread, and a short read shrinks the text to what arrived; an empty text
    // then fails the parse as no JSON document.
    const std::size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    const int status = parseRetryList(text, targets, error);
    // Parse errors gain the path here; read errors above already name it.
    if (status != GwStatus::NoError) error = path + ": " + error;
    return status;
}

} // namespace kelmot
