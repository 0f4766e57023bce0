#include "app/LaunchOptions.h"

#include <cerrno>
#include <cstdlib>

#include "discovery/SearchTargets.h"

namespace kelmot {
namespace {

bool parseNumber(const std::string& text, long minimum, long maximum, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum) return false;
    out = value;
    return true;
}

} // namespace

const char* LaunchOptions::usage() {
    return "Usage: kelmot [OPTION]...\n"
           "Finds, configures and diagnoses DA7110 communication gateways.\n"
           "\n"
           "  --search-address LIST     where the gateway search is sent: addresses and\n"
           "                            CIDR blocks up to /16, comma-separated, e.g.\n"
           "                            \"10.20.0.0/24,10.21.0.255\" (default: the\n"
           "                            SEARCH_ADDRESS setting, else every interface\n"
           "                            that can broadcast)\n"
           "  --search-port PORT        UDP port of the gateway search (default 4800)\n"
           "  --gateway-port PORT       TCP port of every gateway exchange (default 6051)\n"
           "  --feature-level N         0 to 3; pages and commands above level 1 appear\n"
           "                            only when N reaches them (default 1)\n"
           "  --self-check              show the window, print where its icon and help\n"
           "                            book were found, and exit (1 when one is missing)\n"
           "  --version                 print the version and exit\n"
           "  --help                    print this text and exit\n";
}

bool LaunchOptions::parse(const std::vector<std::string>& args, LaunchOptions& out,
                          std::string& error) {
    LaunchOptions result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--help" || option == "-h") {
            result.helpWanted = true;
            continue;
        }
        if (option == "--version") {
            result.versionWanted = true;
            continue;
        }
        if (option == "--self-check") {
            result.selfCheck = true;
            continue;
        }
        if (option != "--search-address" && option != "--search-port" &&
            option != "--gateway-port" && option != "--feature-level" && option != "--debug-port") {
            error = "unknown option '" + option + "'";
            return false;
        }
        if (i + 1 >= args.size()) {
            error = "option '" + option + "' needs a value";
            return false;
        }
        const std::string& value = args[++i];
        long number = 0;
        if (option == "--search-address") {
            std::vector<TargetBlock> blocks;
            if (!SearchTargets::parse(value, blocks, error)) return false;
            result.searchAddress = value;
        } else if (option == "--feature-level") {
            if (!parseNumber(value, 0, 3, number)) {
                error = "the feature level is a number from 0 to 3, not '" + value + "'";
                return false;
            }
            result.featureLevel = static_cast<int>(number);
        } else {
            if (!parseNumber(value, 1, 65535, number)) {
                error = "the port is a number from 1 to 65535, not '" + value + "'";
                return false;
            }
            std::uint16_t& port = option == "--search-port"  ? result.searchPort
                                  : option == "--debug-port" ? result.debugPort
                                                             : result.gatewayPort;
            port = static_cast<std::uint16_t>(number);
        }
    }
    out = result;
    return true;
}

} // namespace kelmot
