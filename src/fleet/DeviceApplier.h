#pragma once
// Sends chosen configuration sections of a session's device to its gateway, or shows what
// would be sent.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fleet/FleetReport.h"
#include "gateway/GatewayLink.h"
#include "gateway/PackageImage.h"
#include "model/CGModemAccounts.h"
#include "model/Device.h"

namespace kelmot {

/// Applies sections of a device to a gateway, one fresh client per exchange.
class DeviceApplier {
public:
    /// Text that stands for each modem password in what is shown.
    static constexpr const char* PasswordMask = "********";

    /// The sections that can be sent, in the order they are sent: the "eth0" record last,
    /// since a new address can take the gateway away from its contact address.
    static const std::vector<FleetSection>& order();

    explicit DeviceApplier(const GatewayLink& link) : link(link) {}

    /// Sends each of `sections` (network, sharing, modem, dialtimes) that `device` holds to
    /// the gateway at `address`, in order(), adding one report per section to `report`.
    /// Sections the device holds nothing for (no "eth0" record, no modem account with an
    /// access point or number) are skipped; after a failure the rest are skipped. With
    /// `dryRun` nothing is sent and each report carries the text that would be.
    /// Sections in `skip` are reported skipped with its note instead (the ones a comparison
    /// found unchanged).
    void apply(const Device& device, Ipv4Address address, const std::set<FleetSection>& sections,
               bool dryRun, GatewayReport& report,
               const std::map<FleetSection, std::string>& skip = {}) const;

    /// Uploads `package` into slot `slot`: its report, naming the file.
    SectionReport upload(Ipv4Address address, int slot, const PackageImage& package) const;

    /// The file (or interface record) a section sends and its text, with the modem passwords
    /// masked, and 0. A section the gateway file cannot carry (as the client would refuse
    /// it) gives 8 with `why` naming the field and the cause; one with nothing to write 3.
    static int render(const Device& device, FleetSection section, std::string& fileName,
                      std::string& text, std::string& why);

    /// Why a section of the device has nothing to send, or empty when it has.
    static std::string nothingToSend(const Device& device, FleetSection section);

    /// A copy whose non-empty passwords read PasswordMask.
    static CGModemAccounts masked(const CGModemAccounts& accounts);

private:
    int send(const Device& device, FleetSection section, Ipv4Address address) const;

    GatewayLink link;
};

} // namespace kelmot
