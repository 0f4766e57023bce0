#include "app/KelmotTopFrame.h"

// Commands that talk to the selected gateway from the Device menu.

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "diagnostics/SystemStatusDialog.h"
#include "gateway/ContactAddress.h"
#include "gateway/GatewaySections.h"
#include "protocol/GatewayMessage.h"
#include "protocol/NetStatusRecord.h"
#include "ui/GatewayJob.h"

namespace kelmot {

namespace {

// A gateway names its interfaces; anything but printable US-ASCII is shown as "?".
wxString printableText(const std::string& text) {
    wxString shown;
    for (char c : text)
        shown += (c >= 32 && c <= 126) ? c : '?';
    return shown;
}

} // namespace

bool KelmotTopFrame::selectedGateway(Ipv4Address& address) {
    if (contactOf(workingDevice, address) != Contact::Known) {
        wxLogMessage("No device selected");
        return false;
    }
    wxLogMessage("Device selected at address %s", address.toString());
    return true;
}

void KelmotTopFrame::doNetworkDetails() {
    Ipv4Address address;
    if (!selectedGateway(address)) return;
    std::vector<NetStatusRecord> records;
    const int status =
        GatewayJob::run(this, link, address, [&records, address](const GatewayLink& own) {
            return GatewaySections::fetchNetStatus(own, address, NetworkDetailsCapacity, records);
        });
    if (status == GwStatus::Cancelled) return;
    if (status != 0) {
        wxLogError("Network Status failed %i:%s", status, statusName(status));
        return;
    }
    wxLogMessage("Got an OK status");
    for (const NetStatusRecord& record : records) {
        const auto& mac = record.mac.raw();
        wxLogMessage("Name: \t%s", printableText(record.name));
        wxLogMessage("    ipAddress: %s", record.address.toString());
        wxLogMessage("    Netmask:   %s", record.mask.toString());
        wxLogMessage("    Gateway:   %s", record.gateway.toString());
        wxLogMessage("    MAC Addr:  %02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX\n", mac[0], mac[1],
                     mac[2], mac[3], mac[4], mac[5]);
    }
}

void KelmotTopFrame::doRebootGateway() {
    Ipv4Address address;
    if (!selectedGateway(address)) return;
    // A reboot drops the site's link for minutes: one stray click must not cost that.
    if (wxMessageBox(wxString::Format("Reboot the gateway at %s?", address.toString()), "Confirm",
                     wxYES_NO | wxNO_DEFAULT, this) != wxYES)
        return;
    const int status = GatewayJob::run(this, link, address, [address](const GatewayLink& own) {
        return GatewaySections::reboot(own, address);
    });
    if (status == GwStatus::Cancelled) return;
    if (status != 0)
        wxLogError("Reboot attempt failed with error %i:%s", status, statusName(status));
    else
        wxLogMessage("Device is rebooting");
}

void KelmotTopFrame::doSystemDetails() {
    Ipv4Address address;
    if (!selectedGateway(address)) return;
    systemStatus->showFor(address, workingDevice.getMac());
}

} // namespace kelmot
