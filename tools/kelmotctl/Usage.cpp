#include "Usage.h"

#include <cstdio>

namespace kelmotctl {

const char* helpText() {
    return "Usage: kelmotctl COMMAND [ARGS]\n"
           "\n"
           "Command-line client of Kelmot, the configuration tool for DA7110 gateways.\n"
           "\n"
           "Session files (.klx, as the Kelmot window opens and saves them):\n"
           "  session show FILE        print the session in its plain diagnostic form\n"
           "  session rewrite IN OUT   read IN and write it to OUT exactly as Save does\n"
           "\n"
           "Gateways:\n"
           "  search [--address A] [--port P] [--seconds S]\n"
           "                           send the search request to A (255.255.255.255) port P\n"
           "                           (4800), list the DA7110s answering within S seconds (15)\n"
           "\n"
           "Options:\n"
           "  --help                   show this text\n"
           "  --version                show the version\n"
           "\n"
           "Exit status: 0 on success, 1 when a file cannot be read or written,\n"
           "64 for a command line that does not parse.\n";
}

int usageError(const std::string& problem) {
    std::fprintf(stderr, "kelmotctl: %s\nusage: kelmotctl [--help] COMMAND [ARGS]\n",
                 problem.c_str());
    return kUsageExit;
}

} // namespace kelmotctl
