/*
 * Runs one gateway command in fixed steps: find the contact address, get the exchange from prepare
 * or exchange, run it on a worker through GatewayJob, then on failure log and show a box, or on
 * success store the answer and call succeeded. Callers set the public hooks before run or runAt,
 * and End tells which step ended it.
 */
#include "ui/GatewayCommand.h"

#include <memory>

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "gateway/ContactAddress.h"
#include "protocol/GatewayMessage.h"
#include "ui/GatewayJob.h"

namespace kelmot {

GatewayCommand::GatewayCommand(wxWindow* parent, const GatewayLink& link)
    : parent(parent), link(link) {}

bool GatewayCommand::contactAddress(const Device& device, Ipv4Address& address) {
    if (contactOf(device, address) != Contact::Known) {
        wxLogMessage("No device selected");
        return false;
    }
    wxLogMessage("Device selected at address %s", address.toString());
    return true;
}

wxString GatewayCommand::failedWithError(const wxString& action, int status) {
    return wxString::Format("%s failed with error %i:%s", action, status,
                            statusName(static_cast<unsigned int>(status)));
}

GatewayCommand::Failure GatewayCommand::failedWithError(const wxString& action,
                                                        const wxString& caption,
                                                        const wxString& text) {
    // The lambda captures action by copy because the line is written after this call has returned.
    return {[action](const Ipv4Address&, int status) {
                wxLogError("%s", failedWithError(action, status));
            },
            caption, text};
}

GatewayCommand::End GatewayCommand::run(const Device& device) {
    Ipv4Address address;
    if (quietWithoutContact) {
        if (contactOf(device, address) != Contact::Known) return End::NoContact;
        wxLogMessage("Device selected at address %s", address.toString());
    } else if (!contactAddress(device, address)) {
        return End::NoContact;
    }
    return exchangeWith(address, device, true);
}

GatewayCommand::End GatewayCommand::runAt(const Ipv4Address& address) {
    return exchangeWith(address, Device(), false);
}

GatewayCommand::End GatewayCommand::exchangeWith(const Ipv4Address& address, const Device& device,
                                                 bool storesInto) {
    // When prepare is set, it takes precedence over exchange.
    const Exchange work = prepare ? prepare(address) : exchange;
    if (!work) return End::NotStarted;
    // The worker's own device; the GUI thread looks at it again only once the job is over.
    auto copy = std::make_shared<Device>(device);
    const JobResult result =
        GatewayJob::run(parent, link, address, [work, copy, address](const GatewayLink& own) {
            return work(own, address, *copy);
        });
    // A cancel ends the command with no failure line or box, since GatewayJob has already logged
    // it.
    if (result.status == GwStatus::Cancelled) return End::Cancelled;
    if (!result.succeeded()) {
        if (failure.log) failure.log(address, result.status);
        if (!failure.caption.empty()) {
            // The box keeps its own words and says why on a second line, as the Status box
            // does.
            const wxString cause = wxString::FromUTF8(result.cause);
            // With the text "Could not read." and the cause "timed out", the box shows both on two
            // lines; without a cause it shows only the text.
            wxMessageBox(cause.empty() ? failure.text : failure.text + "\n" + cause,
                         failure.caption, wxOK, parent);
        }
        return End::Failed;
    }
    if (store) {
        // runAt passes false, so store runs without the device check; on NotStored, succeeded does
        // not run.
        if (storesInto && !stillFor(device, copy->getMac())) return End::NotStored;
        store(address, *copy);
    }
    if (succeeded) succeeded(address);
    return End::Done;
}

bool GatewayCommand::stillFor(const Device& device, const MacAddress& askedFor) {
    if (device.getMac() == askedFor) return true;
    wxLogMessage("The answer for %s was not stored: another device is selected now",
                 askedFor.toString());
    return false;
}

} // namespace kelmot
