#include "FleetReportText.h"

#include "gateway/FailureText.h"
#include "platform/PrintableText.h"
#include "protocol/GatewayMessage.h"

namespace kelmotctl {
namespace {

using kelmot::FleetSection;
using kelmot::GatewayReport;
using kelmot::SectionReport;
using kelmot::SectionState;
using kelmot::TraceChannel;

std::string macText(const GatewayReport& report) {
    return report.mac.isZero() ? "-" : report.mac.toString();
}

std::string addressText(const GatewayReport& report) {
    return report.address.raw() == 0 ? "-" : report.address.toString();
}

// Values and notes carry what gateways and session files hold: escaped, so none of them can
// drive the terminal or break one of these lines into a forged one.
std::string shown(const std::string& value) {
    return kelmot::printableText(value);
}

// "error 4: Timout expired (netstatus): no answer within 15 s": the code, what failed, why.
std::string errorText(int status, const std::string& note, const std::string& cause) {
    std::string text = "error " + std::to_string(status) + ": " +
                       kelmot::statusName(static_cast<unsigned int>(status));
    if (!note.empty()) text += " (" + shown(note) + ")";
    // A cause that only repeats the code has nothing to add here.
    if (!cause.empty() && cause != kelmot::statusText(status)) text += ": " + shown(cause);
    return text;
}

std::string quoted(const std::string& value);

std::string gatewayOutcome(const Invocation& call, const GatewayReport& report) {
    if (report.notReached()) return "not reached";
    if (report.failed()) {
        std::string note = report.note;
        for (const SectionReport& section : report.sections) {
            if (section.state != SectionState::Failed) continue;
            note = kelmot::sectionName(section.section) +
                   (section.note.empty() ? "" : ": " + section.note);
            break;
        }
        return errorText(report.status, note, report.cause);
    }
    if (call.command == "diff" && report.differs()) return "differs";
    if (report.unconfirmed()) {
        for (const SectionReport& section : report.sections)
            if (section.section != FleetSection::Package)
                return "uploaded, not confirmed: the slot shows " +
                       (section.slotListed ? quoted(section.slotName) : std::string("nothing"));
        return "uploaded, not confirmed";
    }
    return "ok";
}

std::string indented(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out += "    " + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

// A quote inside the value is escaped as well, so the value cannot close its own quotes and
// pose as the next field.
std::string quoted(const std::string& value) {
    std::string text;
    for (char c : shown(value))
        text += c == '"' ? std::string("\\x22") : std::string(1, c);
    return "\"" + text + "\"";
}

std::string sectionLines(const Invocation& call, const std::string& prefix,
                         const SectionReport& section) {
    const std::string head = prefix + kelmot::sectionName(section.section) + " ";
    if (section.state == SectionState::Failed)
        return head + errorText(section.status, section.note, section.cause) + "\n";
    if (section.state == SectionState::Skipped)
        return head + "skipped: " + shown(section.note) + "\n";
    if (call.command == "apply" && call.dryRun)
        return head + shown(section.fileName) + "\n" +
               indented(kelmot::printableLines(section.fileText));
    if (call.command != "diff") return head + "ok\n";
    std::string lines;
    for (const kelmot::FieldDifference& d : section.differences)
        lines += head + shown(d.field) + " session=" + quoted(d.session) +
                 " gateway=" + quoted(d.gateway) + "\n";
    return lines;
}

} // namespace

// Everything the fleet commands print is their own output; the core's protocol traces stay
// silenced (or on standard error with --trace) around it.
void show(TraceChannel channel, const std::string& text) {
    kelmot::ScopedTraceSink visible{kelmot::TraceSink{}};
    kelmot::traceText(channel, text);
}

void complain(const std::string& text) {
    show(TraceChannel::Err, "kelmotctl: " + text + "\n");
}

void progressLine(const Invocation& call, std::size_t position, std::size_t total,
                  const GatewayReport& report) {
    show(TraceChannel::Err, "[" + std::to_string(position) + "/" + std::to_string(total) + "] " +
                                macText(report) + " " + addressText(report) + " " +
                                gatewayOutcome(call, report) + "\n");
}

std::string reportLines(const Invocation& call, const GatewayReport& report) {
    const std::string prefix = macText(report) + " " + addressText(report) + " ";
    if (call.command == "backup" || call.command == "rollout" ||
        (report.failed() && report.sections.empty()))
        return prefix + gatewayOutcome(call, report) + "\n";
    std::string lines;
    for (const SectionReport& section : report.sections)
        lines += sectionLines(call, prefix, section);
    if (call.command == "diff" && !report.failed() && !report.differs()) lines += prefix + "same\n";
    return lines;
}

} // namespace kelmotctl
