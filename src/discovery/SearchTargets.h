#pragma once
// Where a gateway search sends its request: by default every interface that can broadcast
// (its directed broadcast and the all-ones address sent out of it), or a list the user
// gives ("10.0.0.255, 192.168.7.0/24, 127.0.0.1").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/OptionParser.h"
#include "platform/NetworkInterfaces.h"

namespace kelmot {

/// One datagram's destination: an address (host byte order) and the interface it must
/// leave by (0: wherever the routes say).
struct SearchTarget {
    std::uint32_t address = 0;
    unsigned interfaceIndex = 0;
    std::string interfaceName; ///< empty when the routes choose

    friend bool operator==(const SearchTarget& a, const SearchTarget& b) {
        return a.address == b.address && a.interfaceIndex == b.interfaceIndex;
    }
};

/// One item of a target list: an address, or a block of addresses whose every host
/// address gets a unicast request.
struct TargetBlock {
    std::uint32_t address = 0; ///< host byte order; the block's first address for a block
    int prefixLength = 32;     ///< 32 for a single address

    /// The addresses one request each goes to: the address itself, or the block's hosts
    /// (its network and broadcast addresses left out below /31).
    std::vector<std::uint32_t> hosts() const;
};

class SearchTargets {
public:
    static constexpr std::uint32_t AllOnes = 0xFFFFFFFFu;
    /// The widest block a list may name: 65,534 requests a round.
    static constexpr int WidestPrefix = 16;

    /// Reads a comma-separated list (blanks around items allowed) of dotted-quad addresses
    /// and CIDR blocks. False, with a message naming the item in `problem`, for anything
    /// else, an empty list or a block wider than /16.
    static bool parse(const std::string& text, std::vector<TargetBlock>& out, std::string& problem);
    /// What is wrong with a list a setting holds, as parse() says it; empty for a good
    /// list and for an empty (or blank) one, which means the default.
    static std::string settingProblem(const std::string& text);
    /// The command-line option of every program that takes a list: checks it as parse()
    /// does and keeps the text as given, to be expanded once the interfaces are known.
    static OptionEntry::Reader listInto(std::optional<std::string>& list);

    /// The default: for every interface that is up, not loopback and can broadcast, the
    /// directed broadcast of each of its addresses, then 255.255.255.255 sent out of it.
    /// With no such interface, 255.255.255.255 by the routes.
    static std::vector<SearchTarget> defaults(const std::vector<NetworkInterface>& interfaces);

    /// The destinations of a list: 255.255.255.255 goes out of every interface the default
    /// uses (by the routes when there is none); every other address and every host of a
    /// block goes by the routes. Duplicates are sent once.
    static std::vector<SearchTarget> expand(const std::vector<TargetBlock>& blocks,
                                            const std::vector<NetworkInterface>& interfaces);

    /// `text` empty: the default; otherwise the list. False with `problem` as parse().
    static bool resolve(const std::string& text, const std::vector<NetworkInterface>& interfaces,
                        std::vector<SearchTarget>& out, std::string& problem);

    /// Whether the default would search this interface.
    static bool searched(const NetworkInterface& candidate);
};

} // namespace kelmot
