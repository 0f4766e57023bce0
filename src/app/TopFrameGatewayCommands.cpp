#include "app/KelmotTopFrame.h"

// Commands that talk to the selected gateway from the Device menu.

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "diagnostics/NetStatusText.h"
#include "diagnostics/SystemStatusDialog.h"
#include "gateway/GatewaySections.h"
#include "protocol/GatewayMessage.h"
#include "protocol/NetStatusRecord.h"
#include "ui/GatewayCommand.h"

namespace kelmot {

void KelmotTopFrame::doNetworkDetails() {
    // Filled by the worker; read once the command has returned.
    std::vector<NetStatusRecord> records;
    GatewayCommand command(this, link);
    command.exchange = [&records](const GatewayLink& own, const Ipv4Address& at, Device&) {
        return GatewaySections::fetchNetStatus(own, at, NetworkDetailsCapacity, records);
    };
    command.failure.log = [](const Ipv4Address&, int status) {
        wxLogError("Network Status failed %i:%s", status, statusName(status));
    };
    command.succeeded = [&records](const Ipv4Address&) {
        wxLogMessage("Got an OK status");
        const std::vector<std::string> lines = NetStatusText::lines(records);
        for (std::size_t n = 0; n < lines.size(); ++n) {
            // The empty line after an interface ends the line before it, as one entry.
            if (lines[n].empty()) continue;
            const bool spaced = n + 1 < lines.size() && lines[n + 1].empty();
            wxLogMessage("%s", wxString::FromUTF8(lines[n] + (spaced ? "\n" : "")));
        }
    };
    command.run(workingDevice);
}

void KelmotTopFrame::doRebootGateway() {
    GatewayCommand command(this, link);
    command.prepare = [this](const Ipv4Address& address) -> GatewayCommand::Exchange {
        // A reboot drops the site's link for minutes: one stray click must not cost that.
        if (wxMessageBox(wxString::Format("Reboot the gateway at %s?", address.toString()),
                         "Confirm", wxYES_NO | wxNO_DEFAULT, this) != wxYES)
            return {};
        return [](const GatewayLink& own, const Ipv4Address& at, Device&) {
            return GatewaySections::reboot(own, at);
        };
    };
    command.failure.log = [](const Ipv4Address&, int status) {
        wxLogError("Reboot attempt failed with error %i:%s", status, statusName(status));
    };
    command.succeeded = [](const Ipv4Address&) { wxLogMessage("Device is rebooting"); };
    command.run(workingDevice);
}

void KelmotTopFrame::doSystemDetails() {
    Ipv4Address address;
    if (!GatewayCommand::contactAddress(workingDevice, address)) return;
    completeStartup();
    systemStatus->showFor(address, workingDevice.getMac());
}

} // namespace kelmot
