#include "discovery/SearchTargets.h"

#include <algorithm>
#include <set>

#include "platform/DottedQuad.h"

namespace kelmot {
namespace {

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool parseItem(const std::string& item, TargetBlock& block, std::string& problem) {
    const std::size_t slash = item.find('/');
    std::uint32_t address = 0;
    if (!parseDottedQuad(item.substr(0, slash), address)) {
        problem = "'" + item + "' is neither an IPv4 address nor a block such as 10.20.0.0/24";
        return false;
    }
    int prefix = 32;
    if (slash != std::string::npos) {
        const std::string length = item.substr(slash + 1);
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
    return true;
}

} // namespace

std::vector<std::uint32_t> TargetBlock::hosts() const {
    if (prefixLength >= 32) return {address};
    const std::uint32_t size = 1u << (32 - prefixLength);
    std::vector<std::uint32_t> out;
    // A /31 is a point-to-point pair: both addresses are hosts.
    const std::uint32_t first = prefixLength == 31 ? 0 : 1;
    const std::uint32_t last = prefixLength == 31 ? size - 1 : size - 2;
    out.reserve(last - first + 1);
    for (std::uint32_t offset = first; offset <= last; ++offset)
        out.push_back(address + offset);
    return out;
}

std::string SearchTargets::settingProblem(const std::string& text) {
    if (text.find_first_not_of(" \t") == std::string::npos) return std::string();
    std::vector<TargetBlock> blocks;
    std::string problem;
    return parse(text, blocks, problem) ? std::string() : problem;
}

OptionEntry::Reader SearchTargets::listInto(std::optional<std::string>& list) {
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
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = trimmed(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (item.empty()) {
            problem = text.find_first_not_of(" \t,") == std::string::npos
                          ? "no search target is given"
                          : "an empty item in the search target list '" + text + "'";
            return false;
        }
        TargetBlock block;
        if (!parseItem(item, block, problem)) return false;
        blocks.push_back(block);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    out = std::move(blocks);
    return true;
}

bool SearchTargets::searched(const NetworkInterface& candidate) {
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
    if (out.empty()) out.push_back({AllOnes, 0, {}});
    return out;
}

std::vector<SearchTarget> SearchTargets::expand(const std::vector<TargetBlock>& blocks,
                                                const std::vector<NetworkInterface>& interfaces) {
    std::vector<SearchTarget> out;
    std::set<std::pair<std::uint32_t, unsigned>> seen;
    auto add = [&](const SearchTarget& target) {
        if (seen.insert({target.address, target.interfaceIndex}).second) out.push_back(target);
    };
    for (const TargetBlock& block : blocks) {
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
        for (std::uint32_t host : block.hosts())
            add({host, 0, {}});
    }
    return out;
}

bool SearchTargets::resolve(const std::string& text,
                            const std::vector<NetworkInterface>& interfaces,
                            std::vector<SearchTarget>& out, std::string& problem) {
    if (trimmed(text).empty()) {
        out = defaults(interfaces);
        return true;
    }
    std::vector<TargetBlock> blocks;
    if (!parse(text, blocks, problem)) return false;
    out = expand(blocks, interfaces);
    return true;
}

} // namespace kelmot
