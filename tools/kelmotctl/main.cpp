// kelmotctl: the command-line client of Kelmot: session files and gateway commands.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FleetArguments.h"
#include "FleetRuns.h"
#include "GatewayCommands.h"
#include "SearchCommand.h"
#include "SessionCommands.h"
#include "StateCommands.h"
#include "Usage.h"
#include "platform/TempFileRegistry.h"
#include "platform/UserEnvironment.h"

namespace {

int dispatch(const kelmotctl::Invocation& call) {
    if (call.help) {
        std::fputs(kelmotctl::helpText(), stdout);
        return 0;
    }
    if (call.version) {
        std::puts("kelmotctl " KELMOT_VERSION);
        return 0;
    }
    if (call.command == "session") return kelmotctl::runSessionCommand(call);
    if (call.command == "search") return kelmotctl::runSearchCommand(call);
    if (kelmotctl::isFleetCommand(call.command)) return kelmotctl::runFleetCommand(call);
    if (kelmotctl::isStateCommand(call.command)) return kelmotctl::runStateCommand(call);
    return kelmotctl::runGatewayCommand(call);
}

} // namespace

int main(int argc, char** argv) {
    // Ctrl-C or a kill in the middle of an exchange must not leave a payload file (a
    // modem password, say) behind where a file system could not make it unnamed.
    kelmot::TempFileRegistry::removeOnFatalSignals();
    // UTF-8 from here on: a path under C:\Users\Олег\ reaches every command as it was typed.
    std::vector<std::string> args = kelmot::programArguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    kelmotctl::Invocation call;
    std::string problem;
    if (!kelmotctl::CommandLine::parse(args, call, problem)) return kelmotctl::usageError(problem);
    return dispatch(call);
}
