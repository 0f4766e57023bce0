#include "fleet/FleetReportFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/FileSystem.h"
#include "platform/RegularFile.h"
#include "platform/ReplaceFile.h"
#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

using Json = nlohmann::json;

// Reads one gateway entry of a report; false with `error` naming what is wrong with it.
bool readEntry(const Json& entry, std::size_t number, bool& retry, FleetRunner::Target& target,
               std::string& error) {
    const std::string which = "gateway " + std::to_string(number);
    if (!entry.is_object()) {
        error = which + " is not a JSON object";
        return false;
    }
    const auto address = entry.find("address");
    const auto mac = entry.find("mac");
    const auto result = entry.find("result");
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
    if (address->is_string() && !target.address.fromString(address->get<std::string>())) {
        error = which + " has an address that is not a dotted IPv4 address";
        return false;
    }
    if (mac->is_string() && !target.mac.fromString(mac->get<std::string>())) {
        error = which + " has a mac that is not a MAC address";
        return false;
    }
    if (target.address.raw() == 0 && target.mac.isZero()) {
        error = which + " has neither an address nor a MAC address";
        return false;
    }
    std::string state = gatewayStateName(GatewayState::Finished);
    const auto stated = entry.find("state");
    if (stated != entry.end()) {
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
    retry = result->get<std::int64_t>() != 0 || state != gatewayStateName(GatewayState::Finished);
    return true;
}

// Whether the arrays and objects of a JSON text nest deeper than `limit`, found in one pass
// that holds nothing: the parser would build (and tear down) every level first.
bool nestedDeeperThan(const std::string& text, int limit) {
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
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

bool FleetReportFile::writeAs(const FleetRunSummary& summary,
                              const std::vector<GatewayReport>& reports, std::string& error,
                              const KelmotSettings& session) const {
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
    return [this](const std::vector<GatewayReport>& reports) {
        // A run killed between two rewrites leaves this document: it must not pass for a
        // run that ended, let alone one that succeeded.
        FleetRunSummary running = runSummary;
        running.finished = false;
        std::string error;
        if (!writeAs(running, reports, error, KelmotSettings()) && writeError.empty())
            writeError = error;
    };
}

int FleetReportFile::parseRetryList(const std::string& text,
                                    std::vector<FleetRunner::Target>& targets, std::string& error) {
    if (nestedDeeperThan(text, DeepestReport)) {
        error = "it is not a fleet report: it nests deeper than " + std::to_string(DeepestReport) +
                " levels";
        return GwStatus::BadFormat;
    }
    const Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        error = "it is not a JSON document";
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
        if (!readEntry(entry, ++number, retry, target, error)) return GwStatus::BadFormat;
        if (retry) found.push_back(target);
    }
    targets = std::move(found);
    return GwStatus::NoError;
}

int FleetReportFile::readRetryList(const std::string& path,
                                   std::vector<FleetRunner::Target>& targets, std::string& error) {
    std::int64_t size = 0;
    std::FILE* file = openRegularFile(path, &size);
    if (!file) {
        error =
            "cannot read " + path + ": " +
            (errno == EINVAL ? std::string("it is not a regular file") : systemErrorText(errno));
        return GwStatus::SourceAccessFailed;
    }
    if (size > LargestReport) {
        std::fclose(file);
        error = path + " holds " + std::to_string(size) + " bytes, more than the " +
                std::to_string(LargestReport >> 20) + " MiB a fleet report may hold";
        return GwStatus::SourceAccessFailed;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    const std::size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), file);
    std::fclose(file);
    text.resize(got);
    const int status = parseRetryList(text, targets, error);
    if (status != GwStatus::NoError) error = path + ": " + error;
    return status;
}

} // namespace kelmot
