// kelmot-gwemu: several DA7110 gateways on loopback, for trying, teaching and testing Kelmot.
#include <cstdio>
#include <string>

#include "Emulator.h"
#include "Options.h"
#include "Report.h"

int main(int argc, char** argv) {
    // Tests and scripts read the output line by line while the emulator runs.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    gwemu::EmulatorOptions options;
    std::string error;
    if (!gwemu::parseOptions(argc, argv, options, error)) {
        gwemu::complain(error);
        gwemu::complain("try 'kelmot-gwemu --help'");
        return 64;
    }
    if (options.help) {
        std::fputs(gwemu::usageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("kelmot-gwemu " KELMOT_VERSION);
        return 0;
    }
    gwemu::Emulator emulator(options);
    if (!emulator.start(error)) {
        gwemu::complain(error);
        return 1;
    }
    return emulator.run();
}
