/*
 * Turns kelmot's command-line arguments into LaunchOptions and supplies the help text. `parse`
 * builds an OptionParser whose entries write each value into a local `result`, and copies it to
 * `out` only after parsing succeeds and no plain words remain. A failure therefore leaves `out` as
 * it was.
 */
#include "app/LaunchOptions.h"

#include "discovery/SearchTargets.h"
#include "options/OptionParser.h"
#include "options/OptionValue.h"

namespace kelmot {

// The text leaves out `--debug-port`, although `parse` accepts it.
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
           "  --self-check              show the window, print where its icon, help book\n"
           "                            and settings are, and exit (1 when one is missing)\n"
           "  --version                 print the version and exit\n"
           "  --help                    print this text and exit\n";
}

bool LaunchOptions::parse(const std::vector<std::string>& args, LaunchOptions& out,
                          std::string& error) {
    // A fresh copy keeps the defaults for every option not given, and keeps `out` unchanged on
    // failure.
    LaunchOptions result;
    // Each entry gives the long name, a short alias (only `--help` has one), whether a value
    // follows, and the writer into a field of `result`. The feature level is held to 0 through 3.
    const OptionParser parser({
        {"--search-address", "", true, SearchTargets::listInto(result.searchAddress), {}},
        {"--search-port", "", true, OptionValue::portInto(result.searchPort), {}},
        {"--gateway-port", "", true, OptionValue::portInto(result.gatewayPort), {}},
        {"--debug-port", "", true, OptionValue::portInto(result.debugPort), {}},
        {"--feature-level", "", true, OptionValue::numberInto(0, 3, result.featureLevel), {}},
        {"--self-check", "", false, OptionValue::flagInto(result.selfCheck), {}},
        {"--version", "", false, OptionValue::flagInto(result.versionWanted), {}},
        {"--help", "-h", false, OptionValue::flagInto(result.helpWanted), {}},
    });
    // Receives the arguments that are not options.
    std::vector<std::string> words;
    if (!parser.parse(args, words, error)) return false;
    // The window opens no files given on its command line.
    if (!words.empty()) {
        // Only the first stray word is named. For example, `kelmot a.klx b.klx` reports a.klx.
        error = "unexpected argument " + OptionValue::quoted(words.front());
        return false;
    }
    out = result;
    return true;
}

} // namespace kelmot
