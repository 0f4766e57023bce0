/*
 * Turns a user's target text, or the machine's interfaces, into the destinations of one search.
 * parse() splits the text on commas and has parseItem() read each item into a TargetBlock,
 * rejecting malformed, too-wide or unusable ones. It then counts the distinct host addresses
 * through a SearchTargetList against MaxAddresses. resolve() uses defaults() for blank text and
 * otherwise parse() followed by expand(). expand() sends the all-ones address out of each searched
 * interface and every other host by the routes. settingProblem() and listInto() reuse parse() only
 * to validate.
 */
#include "discovery/SearchTargets.h"

#include <algorithm>

#include "model/ValueTypes.h"
#include "platform/DottedQuad.h"

namespace kelmot {
namespace {

// Ranges no gateway can have: requests there reach nothing, or every host of a segment.
constexpr UnusableRange unusable[] = {
    {0x00000000u, 8, "this network"},
    {0xE0000000u, 4, "multicast"},
    {0xF0000000u, 4, "reserved"},
};

std::uint32_t lastOf(std::uint32_t first, int prefixLength) {
    return prefixLength == 0 ? 0xFFFFFFFFu : first | ~(0xFFFFFFFFu << (32 - prefixLength));
}

// 65536 as "65,536": the way the limits are written in the messages.
std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Commas are inserted from the right. For 1000000, one goes before index 4 ("1000,000") and
    // then before index 1 ("1,000,000").
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string trimmed(const std::string& text) {
    // Only spaces and tabs are trimmed; an all-blank text gives an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool parseItem(const std::string& item, TargetBlock& block, std::string& problem) {
    const std::size_t slash = item.find('/');
    std::uint32_t address = 0;
    // With no '/', substr(0, npos) takes the whole item as the address.
    if (!parseDottedQuad(item.substr(0, slash), address)) {
        problem = "'" + item + "' is neither an IPv4 address nor a block such as 10.20.0.0/24";
        return false;
    }
    int prefix = 32;
    if (slash != std::string::npos) {
        const std::string length = item.substr(slash + 1);
        // Checking for one or two digits before calling stoi means stoi never sees a sign, a blank
        // or an overflowing number. "033" is rejected by its length.
        if (length.empty() || length.size() > 2 ||
            !std::all_of(length.begin(), length.end(),
                         [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(length) > 32) {
            problem = "'" + item + "' has no prefix length from 0 to 32 after the '/'";
            return false;
        }
        prefix = std::stoi(length);
        if (prefix < SearchTargets::WidestPrefix) {
            problem = "'" + item + "' names more than 65,536 addresses: search a block of /16 " +
                      "or narrower, or several blocks";
            return false;
        }
    }
    block.prefixLength = prefix;
    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    block.address = address & mask;
    // The all-ones broadcast is the default search; every other address of these ranges
    // would go nowhere, or to every host of a segment.
    if (prefix == 32 && block.address == SearchTargets::AllOnes) return true;
    const std::uint32_t last = lastOf(block.address, prefix);
    for (const UnusableRange& range : unusable) {
        if (block.address <= lastOf(range.first, range.prefixLength) && range.first <= last) {
            problem = "'" + item + "' lies in " + range.text() + " (" + range.what +
                      "): no gateway has such an address";
            return false;
        }
    }
    return true;
}

} // namespace

std::string UnusableRange::text() const {
    return Ipv4Address::fromHostOrder(first).toString() + "/" + std::to_string(prefixLength);
}

// The result points into the static table, so it stays valid for the whole program.
const UnusableRange* SearchTargets::unusableRange(std::uint32_t address) {
    for (const UnusableRange& range : unusable)
        if (address >= range.first && address <= lastOf(range.first, range.prefixLength))
            return &range;
    return nullptr;
}

std::uint32_t TargetBlock::firstHost() const {
    // A /31 is a point-to-point pair: both addresses are hosts.
    return prefixLength >= 31 ? address : address + 1;
}

std::uint32_t TargetBlock::lastHost() const {
    const std::uint32_t last = lastOf(address, prefixLength);
    return prefixLength >= 31 ? last : last - 1;
}

std::string SearchTargets::settingProblem(const std::string& text) {
    // A blank setting is accepted here, before parse(), which would otherwise report that no
    // search target is given.
    if (text.find_first_not_of(" \t") == std::string::npos) return std::string();
    std::vector<TargetBlock> blocks;
    std::string problem;
    return parse(text, blocks, problem) ? std::string() : problem;
}

OptionEntry::Reader SearchTargets::listInto(std::optional<std::string>& list) {
    // The lambda holds a reference to `list`, so the optional must outlive the reader. The text is
    // stored only when it parses; the parsed blocks are thrown away.
    return [&list](const std::string& text, std::string& problem) {
        std::vector<TargetBlock> blocks;
        if (!parse(text, blocks, problem)) return false;
        list = text;
        return true;
    };
}

bool SearchTargets::parse(const std::string& text, std::vector<TargetBlock>& out,
                          std::string& problem) {
    std::vector<TargetBlock> blocks;
    // Counts each address once, however many items name it, in memory that grows with
    // the items only.
    SearchTargetList named;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = trimmed(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // A text of only blanks and commas gets a message that no target was given; an empty item
        // inside a non-empty list gets one that quotes the text.
        if (item.empty()) {
            problem = text.find_first_not_of(" \t,") == std::string::npos
                          ? "no search target is given"
                          : "an empty item in the search target list '" + text + "'";
            return false;
        }
        TargetBlock block;
        if (!parseItem(item, block, problem)) return false;
        blocks.push_back(block);
        named.addRouted(block.firstHost(), block.lastHost());
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // The limit applies to the whole list, so two disjoint /16 blocks (131,068 hosts) are rejected
    // even though each is allowed on its own.
    if (named.size() > MaxAddresses) {
        problem = "the search target list names " + grouped(named.size()) +
                  " addresses, more than the " + grouped(MaxAddresses) + " one search may send to";
        return false;
    }
    // `out` is written only on success.
    out = std::move(blocks);
    return true;
}

bool SearchTargets::searched(const NetworkInterface& candidate) {
    // Index 0 is excluded because a target with interface 0 means "by the routes".
    return candidate.up && !candidate.loopback && candidate.canBroadcast && candidate.index != 0 &&
           !candidate.addresses.empty();
}

std::vector<SearchTarget> SearchTargets::defaults(const std::vector<NetworkInterface>& interfaces) {
    std::vector<SearchTarget> out;
    for (const NetworkInterface& candidate : interfaces) {
        if (!searched(candidate)) continue;
        for (const InterfaceAddress& own : candidate.addresses)
            if (own.broadcast != 0 && own.broadcast != AllOnes)
                out.push_back({own.broadcast, candidate.index, candidate.name});
        out.push_back({AllOnes, candidate.index, candidate.name});
    }
    // With no searched interface, a single routed all-ones target remains.
    if (out.empty()) out.push_back({AllOnes, 0, {}});
    return out;
}

SearchTargetList SearchTargets::expand(const std::vector<TargetBlock>& blocks,
                                       const std::vector<NetworkInterface>& interfaces) {
    SearchTargetList out;
    auto add = [&out](const SearchTarget& target) { out.add(target); };
    for (const TargetBlock& block : blocks) {
        // Naming the all-ones address in several items adds the same targets again, and add()
        // drops those duplicates.
        if (block.prefixLength == 32 && block.address == AllOnes) {
            bool any = false;
            for (const NetworkInterface& candidate : interfaces) {
                if (!searched(candidate)) continue;
                add({AllOnes, candidate.index, candidate.name});
                any = true;
            }
            if (!any) add({AllOnes, 0, {}});
            continue;
        }
        out.addRouted(block.firstHost(), block.lastHost());
    }
    return out;
}

bool SearchTargets::resolve(const std::string& text,
                            const std::vector<NetworkInterface>& interfaces, SearchTargetList& out,
                            std::string& problem) {
    if (trimmed(text).empty()) {
        // The vector goes through SearchTargetList's constructor, which adds each target once.
        out = defaults(interfaces);
        return true;
    }
    std::vector<TargetBlock> blocks;
    if (!parse(text, blocks, problem)) return false;
    out = expand(blocks, interfaces);
    return true;
}

} // namespace kelmot
