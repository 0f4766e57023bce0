#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SearchCommand.h"

namespace {

const char* const helpText = "usage: kelmotctl COMMAND [OPTION]...\n"
                             "\n"
                             "commands:\n"
                             "  search [--address A] [--port P] [--seconds S]\n"
                             "      finds gateways: sends the search request to A (default\n"
                             "      255.255.255.255) port P (default 4800) and lists the\n"
                             "      DA7110 gateways that answer within S seconds (default 15)\n"
                             "  --version   prints the version\n"
                             "  --help      prints this text\n";

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--version") {
        std::puts("kelmotctl " KELMOT_VERSION);
        return 0;
    }
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(helpText, stdout);
        return 0;
    }
    if (!args.empty() && args[0] == "search") return kelmotctl::runSearchCommand(args);
    std::fputs("usage: kelmotctl --help\n", stderr);
    return 64;
}
