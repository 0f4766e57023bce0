#pragma once
// What a gateway's configuration should be, read from a desired-state document, and how it
// differs from what the gateway reports. A document names only what it manages: a missing
// section is left alone, and a missing field keeps the gateway's value, so the target is
// the gateway's own state with the document laid over it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fleet/FleetSection.h"
#include "model/CGModemAccounts.h"
#include "model/Device.h"
#include "model/DialInterval.h"
#include "model/ValueTypes.h"

namespace kelmot {

/// When fields the gateway cannot report back (the modem accounts, passwords and all) are
/// sent: on every run, or only when a readable field of the same section differs, which for
/// the modem section, all of it write-only, means never.
enum class WriteOnlyRule { Always, Changed };

/// "always" or "changed".
const char* writeOnlyRuleName(WriteOnlyRule rule);
/// The rule with that name; false for any other text.
bool writeOnlyRuleFromName(const std::string& name, WriteOnlyRule& rule);

/// One field that differs between the target and the gateway: `before` as the gateway
/// reports it, `after` as the document wants it.
struct StateChange {
    FleetSection section = FleetSection::Network;
    std::string field;
    std::string before;
    std::string after;
    /// False for a write-only field: the gateway never said what it holds.
    bool beforeKnown = true;
    friend bool operator==(const StateChange& a, const StateChange& b) {
        return a.section == b.section && a.field == b.field && a.before == b.before &&
               a.after == b.after && a.beforeKnown == b.beforeKnown;
    }
};

/// A package slot the document manages.
struct DesiredPackage {
    std::uint32_t pkgNum = 0;
    std::optional<bool> active;
    std::optional<std::string> name;
    /// The package uploaded into the slot when it differs; empty when none is given.
    std::string file;
    /// The name the slot must show: `name`, or else the file's last path component.
    std::string expectedName() const;
    /// Whether a slot showing `shown` holds this package: the name itself, or (for a name
    /// taken from the file) the name followed by a blank and what the gateway adds.
    bool namedBy(const std::string& shown) const;
};

class DesiredState {
public:
    /// Reads a desired-state document (or `kelmotctl state`'s whole output, whose "state"
    /// and "mac" it takes). False with `problem` naming the member and what is wrong with
    /// it; any bytes are taken, and unknown members are refused so a misspelt one never
    /// passes for managed.
    static bool parse(const std::string& text, DesiredState& desired, std::string& problem);
    /// Reads and parses the regular file at `path`, or standard input for "-". False with
    /// `problem` naming the file and what is wrong.
    static bool readFile(const std::string& path, DesiredState& desired, std::string& problem);

    /// Largest desired-state document read: far more than any gateway's configuration.
    static constexpr std::int64_t LargestDocument = 1 << 20;

    /// The gateway this document is for, when it names one.
    std::optional<MacAddress> mac;

    /// The sections the document manages that a gateway reports (network, sharing,
    /// dialtimes, applications), in fetch order.
    std::vector<FleetSection> readableSections() const;

    /// `current` with every field the document gives laid over it. The modem accounts are
    /// the document's whole table when it has one.
    Device target(const Device& current) const;

    /// The fields of the managed readable sections where `current` differs from the
    /// target, in send order (sharing, dialtimes, applications, network); modem accounts
    /// never, since nothing is known of the gateway's.
    std::vector<StateChange> compare(const Device& current) const;

    /// The packages the document manages, by slot number.
    const std::vector<DesiredPackage>& packages() const { return slots; }

    /// The modem accounts when the document manages them.
    const std::optional<CGModemAccounts>& modemAccounts() const { return modem; }

private:
    struct Interface {
        std::optional<bool> configStatic;
        std::optional<Ipv4Address> ip, mask, gateway;
    };
    struct Sharing {
        std::optional<bool> natEnabled;
        std::optional<std::string> sharedIF;
    };
    struct DialTimes {
        std::optional<bool> dialType;
        std::optional<std::int32_t> onBootDial;
        std::optional<std::vector<DialInterval>> intervals;
    };

    friend struct DesiredStateReader;

    std::optional<Interface> eth0;
    std::optional<Sharing> sharing;
    std::optional<DialTimes> dialTimes;
    bool hasApplications = false;
    std::vector<DesiredPackage> slots;
    std::optional<CGModemAccounts> modem;
};

} // namespace kelmot
