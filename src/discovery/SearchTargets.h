#pragma once
// Where a gateway search sends its request: by default every interface that can broadcast
// (its directed broadcast and the all-ones address sent out of it), or a list the user
// gives ("10.0.0.255, 192.168.7.0/24, 127.0.0.1").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/SearchTargetList.h"
#include "options/OptionParser.h"
#include "platform/NetworkInterfaces.h"

namespace kelmot {

/// One item of a target list: an address, or a block of addresses whose every host
/// address gets a unicast request.
struct TargetBlock {
    std::uint32_t address = 0; ///< host byte order; the block's first address for a block
    int prefixLength = 32;     ///< 32 for a single address

    /// The addresses one request each goes to, firstHost() to lastHost(): the address
    /// itself, or the block's hosts (its network and broadcast addresses left out below /31).
    std::uint32_t firstHost() const;
    std::uint32_t lastHost() const;
    std::uint64_t hostCount() const { return std::uint64_t{lastHost()} - firstHost() + 1; }
};

/// A range of addresses that no gateway has and no search request may go to.
struct UnusableRange {
    std::uint32_t first = 0; ///< host byte order
    int prefixLength = 32;
    const char* what = ""; ///< "multicast"

    /// "224.0.0.0/4"
    std::string text() const;
};

class SearchTargets {
public:
    static constexpr std::uint32_t AllOnes = 0xFFFFFFFFu;
    /// The widest block a list may name: 65,534 requests a round.
    static constexpr int WidestPrefix = 16;
    /// The most addresses one list may name, counting each once.
    static constexpr std::uint64_t MaxAddresses = 65536;

    /// Reads a comma-separated list (blanks around items allowed) of dotted-quad addresses
    /// and CIDR blocks. False, with a message naming the item in `problem`, for anything
    /// else, an empty list, a block wider than /16, an item in an unusable range (the
    /// all-ones broadcast 255.255.255.255 excepted) and a list of more than MaxAddresses
    /// addresses (the message gives the count). Memory grows with the items, never with the
    /// addresses they name.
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
    static SearchTargetList expand(const std::vector<TargetBlock>& blocks,
                                   const std::vector<NetworkInterface>& interfaces);

    /// `text` empty: the default; otherwise the list. False with `problem` as parse().
    static bool resolve(const std::string& text, const std::vector<NetworkInterface>& interfaces,
                        SearchTargetList& out, std::string& problem);

    /// The unusable range that holds `address` (0.0.0.0/8, 224.0.0.0/4 or 240.0.0.0/4);
    /// nullptr for any other address. The all-ones broadcast lies in 240.0.0.0/4: callers
    /// that allow it say so themselves.
    static const UnusableRange* unusableRange(std::uint32_t address);

    /// Whether the default would search this interface.
    static bool searched(const NetworkInterface& candidate);
};

} // namespace kelmot
