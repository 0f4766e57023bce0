#include "gateway/FailureText.h"

#include <cstdio>

#include "protocol/GatewayMessage.h"

namespace kelmot {
namespace {

// "120 s", "0.5 s": time-outs below a second are set by people who want to see them.
std::string seconds(int ms) {
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%d s", ms / 1000);
    else
        std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

} // namespace

std::string statusText(int status) {
    return "status " + std::to_string(status) + " (" +
           statusName(static_cast<unsigned int>(status)) + ")";
}

std::string describeFailure(int status, const GatewayLink& link) {
    switch (status) {
    case GwStatus::NoError:
    case GwStatus::Cancelled:
        return std::string();
    case GwStatus::Timeout:
        return "no answer within " + seconds(link.firstTimeoutMs());
    case GwStatus::DeadlinePassed:
        return "no complete answer within the deadline of " + seconds(link.deadlineMs());
    case GwStatus::NoConnection:
        return "the gateway could not be reached (status 15)";
    case GwStatus::ConnectionRefused:
        return "the gateway refused the connection (status 14)";
    case GwStatus::CrcMismatch:
        return "the answer arrived damaged (status 2, CRC mismatch)";
    case GwStatus::UnknownDevice:
    case GwStatus::NotImplemented:
    case GwStatus::DataOutOfRange:
    case GwStatus::NotAvailable:
    case GwStatus::TooManyRedirects:
    case GwStatus::CannotRedirect:
        // Codes only a gateway sends: it heard the request and said no.
        return "the gateway refused: " + statusText(status);
    default:
        // Codes the tool also finds for itself (a short answer, a file it cannot read or
        // make): naming a culprit would be a guess.
        return statusText(status);
    }
}

} // namespace kelmot
