#include "SearchCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "Usage.h"
#include "model/CsvFile.h"
#include "model/PrintableText.h"
#include "model/ValueTypes.h"
#include "platform/Trace.h"

namespace kelmotctl {
namespace {

using kelmot::SearchAnswer;
using kelmot::TraceChannel;

enum class Format { Lines, Json, Csv };

struct SearchSettings {
    const std::string* list = nullptr; ///< the --address value, when given
    unsigned port = kelmot::DiscoveryDatagram::DefaultPort;
    double seconds = 15;
    Format format = Format::Lines;
};

bool takeFormat(const std::string& name, SearchSettings& out, std::string& problem) {
    const Format wanted = name == "--json" ? Format::Json : Format::Csv;
    if (out.format != Format::Lines && out.format != wanted) {
        problem = "--json and --csv cannot be given together";
        return false;
    }
    out.format = wanted;
    return true;
}

bool parseSettings(const std::vector<std::string>& args, SearchSettings& out,
                   std::string& problem) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--json" || name == "--csv") {
            if (!takeFormat(name, out, problem)) return false;
            continue;
        }
        if (name != "--address" && name != "--port" && name != "--seconds") {
            problem = "unknown search option '" + name + "'";
            return false;
        }
        if (++i >= args.size()) {
            problem = "option '" + name + "' needs a value";
            return false;
        }
        const std::string& value = args[i];
        char* end = nullptr;
        bool good = true;
        if (name == "--address") {
            out.list = &value; // read with the interfaces, once every option is known
        } else if (name == "--port") {
            unsigned long port = std::strtoul(value.c_str(), &end, 10);
            good = !value.empty() && *end == '\0' && port >= 1 && port <= 65535;
            out.port = static_cast<unsigned>(port);
        } else {
            out.seconds = std::strtod(value.c_str(), &end);
            good = !value.empty() && *end == '\0' && out.seconds >= 0 && out.seconds <= 3600;
        }
        if (!good) {
            problem = "bad value '" + value + "' for " + name;
            return false;
        }
    }
    return true;
}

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
            kelmot::traceLine(
                TraceChannel::Out,
                document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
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

bool resolveSearchTargets(const std::string* list, SearchRequest& request, std::string& problem) {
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
    if (ran && session.datagramsHeard() == 0) complain(session.silenceHint());
    return ran;
}

int runSearchCommand(const std::vector<std::string>& args) {
    SearchSettings settings;
    SearchRequest request;
    std::string problem;
    if (!parseSettings(args, settings, problem) ||
        !resolveSearchTargets(settings.list, request, problem))
        return usageError(problem);
    request.port = static_cast<std::uint16_t>(settings.port);
    request.milliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::duration<double>(settings.seconds))
                                                .count());

    AnswerPrinter printer(settings.format);
    const bool ran = searchGateways(
        request, [&printer](const SearchAnswer& answer) { printer.take(answer); }, problem);
    if (!ran) {
        complain(problem);
        return 1;
    }
    printer.finish();
    return 0;
}

} // namespace kelmotctl
