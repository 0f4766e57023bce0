// kelmotctl: the command-line client of Kelmot: session files and gateway commands.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "FleetCommands.h"
#include "GatewayCommands.h"
#include "SearchCommand.h"
#include "SessionCommands.h"
#include "Usage.h"
#include "platform/TempFileRegistry.h"

namespace {

int dispatch(const std::vector<std::string>& args) {
    if (args.empty()) return kelmotctl::usageError("no command given");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kelmotctl::helpText(), stdout);
        return 0;
    }
    if (first == "--version") {
        std::puts("kelmotctl " KELMOT_VERSION);
        return 0;
    }
    if (first == "session") return kelmotctl::runSessionCommand(args);
    if (first == "search") return kelmotctl::runSearchCommand(args);
    if (kelmotctl::isFleetCommand(first)) return kelmotctl::runFleetCommand(args);
    if (kelmotctl::isGatewayCommand(args)) return kelmotctl::runGatewayCommand(args);
    return kelmotctl::usageError("unknown command '" + first + "'");
}

} // namespace

int main(int argc, char** argv) {
    // Ctrl-C or a kill in the middle of an exchange must not leave a payload file (a
    // modem password, say) behind where a file system could not make it unnamed.
    kelmot::TempFileRegistry::removeOnFatalSignals();
    std::vector<std::string> args(argv + 1, argv + argc);
    return dispatch(args);
}
