#include "SearchCommand.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "ExitStatus.h"
#include "Usage.h"
#include "fleet/CsvFile.h"
#include "model/JsonText.h"
#include "model/ValueTypes.h"
#include "options/OptionValue.h"
#include "platform/PrintableText.h"
#include "platform/Trace.h"

namespace kelmotctl {
namespace {

using kelmot::SearchAnswer;
using kelmot::TraceChannel;

enum class Format { Lines, Json, Csv };

std::string typeName(std::uint16_t hardwareId) {
    kelmot::DeviceType type;
    if (type.setCode(hardwareId) && type.code() != kelmot::DeviceType::Unknown) return type.name();
    char text[24];
    std::snprintf(text, sizeof text, "unknown(0x%04X)", hardwareId);
    return text;
}

// An interface name is whatever bytes its creator chose (only "/", ":" and blanks are
// refused): escaped, so it cannot drive the terminal or split a line.
std::string interfaceText(const SearchAnswer& answer) {
    return kelmot::printableText(answer.interfaceName);
}

// "MAC TYPE ADDRESS INTERFACE"; "-" stands for an interface the system did not name, so
// every line keeps four fields.
std::string answerLine(const SearchAnswer& answer) {
    const kelmot::GatewayAnnouncement& gateway = answer.gateway;
    return gateway.mac.toString() + " " + typeName(gateway.hardwareId) + " " +
           gateway.address.toString() + " " +
           (answer.interfaceName.empty() ? "-" : interfaceText(answer));
}

nlohmann::json answerJson(const SearchAnswer& answer) {
    const kelmot::GatewayAnnouncement& gateway = answer.gateway;
    return {{"mac", gateway.mac.toString()},
            {"type", typeName(gateway.hardwareId)},
            {"address", gateway.address.toString()},
            {"interface", answer.interfaceName.empty() ? nlohmann::json()
                                                       : nlohmann::json(answer.interfaceName)},
            {"outsideNetwork", answer.outsideNetwork},
            {"accepted", answer.accepted}};
}

// Interface names may hold commas and quotes: every field goes through the one CSV quoting
// rule. Lines end as the terminal's do.
using kelmot::CsvFile::field;

const char* const csvHeader = "mac,type,address,interface,outsideNetwork,accepted";

std::string csvRow(const SearchAnswer& answer) {
    const kelmot::GatewayAnnouncement& gateway = answer.gateway;
    return field(gateway.mac.toString()) + "," + field(typeName(gateway.hardwareId)) + "," +
           field(gateway.address.toString()) + "," + field(interfaceText(answer)) + "," +
           (answer.outsideNetwork ? "true" : "false") + "," + (answer.accepted ? "true" : "false");
}

// Prints each answer as it comes (a JSON document once the search is over), and reports
// refused gateways on standard error whatever the format.
class AnswerPrinter {
public:
    explicit AnswerPrinter(Format format) : format(format) {
        if (format == Format::Csv) kelmot::traceLine(TraceChannel::Out, csvHeader);
    }

    void take(const SearchAnswer& answer) {
        if (!answer.accepted)
            kelmot::traceLine(TraceChannel::Err, "kelmotctl: refused " + answerLine(answer) +
                                                     " (only DA7110 gateways are kept)");
        switch (format) {
        case Format::Lines:
            if (answer.accepted) kelmot::traceLine(TraceChannel::Out, answerLine(answer));
            break;
        case Format::Csv:
            kelmot::traceLine(TraceChannel::Out, csvRow(answer));
            break;
        case Format::Json:
            document.push_back(answerJson(answer));
            break;
        }
    }

    void finish() {
        // A name that is not UTF-8 gets U+FFFD rather than ending the program.
        if (format == Format::Json)
            kelmot::traceLine(TraceChannel::Out, kelmot::jsonText(nlohmann::ordered_json{
                                                     {"schema", kelmot::JsonSchemaVersion},
                                                     {"command", "search"},
                                                     {"answers", document}}));
    }

private:
    Format format;
    nlohmann::json document = nlohmann::json::array();
};

// The search's notes name interfaces and senders.
void complain(const std::string& text) {
    kelmot::traceLine(TraceChannel::Err, "kelmotctl: " + kelmot::printableText(text));
}

} // namespace

bool resolveSearchTargets(const std::optional<std::string>& list, SearchRequest& request,
                          std::string& problem) {
    request.interfaces = kelmot::listNetworkInterfaces();
    if (!list) {
        request.targets = kelmot::SearchTargets::defaults(request.interfaces);
        return true;
    }
    // Not resolve(): a list given but empty is a mistake, not a request for the default.
    std::vector<kelmot::TargetBlock> blocks;
    if (!kelmot::SearchTargets::parse(*list, blocks, problem)) return false;
    request.targets = kelmot::SearchTargets::expand(blocks, request.interfaces);
    return true;
}

bool searchGateways(const SearchRequest& request,
                    const std::function<void(const SearchAnswer&)>& handler, std::string& problem) {
    kelmot::SearchSession session({request.targets, request.port, request.interfaces});
    session.setNoteHandler(
        [&request](kelmot::SearchSession::NoteLevel level, const std::string& text) {
            if (level == kelmot::SearchSession::NoteLevel::Warning || request.debugNotes)
                complain(text);
        });
    const bool ran = session.run(
        std::chrono::milliseconds(request.milliseconds),
        [&handler](const SearchAnswer& answer) {
            if (answer.accepted && answer.outsideNetwork) complain(answer.outsideNetworkAdvice());
            handler(answer);
        },
        nullptr, problem);
    if (ran && session.addressesNotReached() > 0)
        complain("the search ended before reaching " +
                 std::to_string(session.addressesNotReached()) + " of its " +
                 std::to_string(session.addressCount()) +
                 " addresses: give it more seconds or fewer addresses");
    if (ran && session.datagramsHeard() == 0) complain(session.silenceHint());
    return ran;
}

int runSearchCommand(const Invocation& call) {
    if (!call.words.empty())
        return usageError("search takes no arguments, not " +
                          kelmot::OptionValue::quoted(call.words.front()));
    SearchRequest request;
    std::string problem;
    if (!resolveSearchTargets(call.searchList, request, problem)) return usageError(problem);
    request.port = call.port.value_or(kelmot::DiscoveryDatagram::DefaultPort);
    request.milliseconds = call.searchMs.value_or(request.milliseconds);

    const Format format = call.json ? Format::Json : call.csv ? Format::Csv : Format::Lines;
    AnswerPrinter printer(format);
    const bool ran = searchGateways(
        request, [&printer](const SearchAnswer& answer) { printer.take(answer); }, problem);
    if (!ran) {
        complain(problem);
        return kSearchExit;
    }
    printer.finish();
    return kSuccessExit;
}

} // namespace kelmotctl
