/*
 * Holds the fixed --help text and the usage-error reporters. helpText returns one string literal
 * that main prints to standard output; usageError and gatewayUsageError write a problem and a
 * usage line to standard error and return kUsageExit, so a caller can return their result as its
 * exit status.
 */
#include "Usage.h"

#include <cstdio>

namespace kelmotctl {

// The text is one literal joined from adjacent pieces at compile time; it lives for the whole
// program, so the returned pointer never dangles. Nothing here is built from the option table or
// the command runners, so a new option or subcommand appears in --help only when this text is
// edited too.
const char* helpText() {
    // Every piece ends in its own \n, so a piece added without one joins the next line of output;
    // the descriptions line up only through their leading spaces.
    return "Usage: kelmotctl COMMAND [ARGS]\n"
           "       kelmotctl [--port N] [--timeout S] [--deadline S] [--trace] GATEWAY COMMAND\n"
           "                 [ARGS]\n"
           "\n"
           "Command-line client of Kelmot, the configuration tool for DA7110 gateways.\n"
           "\n"
           "Session files (.klx, as the Kelmot window opens and saves them):\n"
           "  session show FILE        print the session in its plain diagnostic form\n"
           "  session rewrite IN OUT   read IN and write it to OUT exactly as Save does\n"
           "\n"
           "Search:\n"
           "  search [--address LIST] [--port P] [--seconds S] [--json | --csv]\n"
           "                           send the search request to UDP port P (4800) and list\n"
           "                           the DA7110s answering within S seconds (15), one\n"
           "                           \"MAC TYPE ADDRESS INTERFACE\" line each; LIST holds\n"
           "                           addresses and blocks (10.0.0.255,192.168.7.0/24, /16 at\n"
           "                           the widest), by default every interface's broadcast;\n"
           "                           --json prints one JSON document and --csv CSV rows of\n"
           "                           every answer, refused ones included\n"
           "\n"
           "Fleets (many gateways; progress on standard error, one line per gateway):\n"
           "  backup -o FILE [--search-address LIST] [--search-port P] [--search-seconds S]\n"
           "         [GATEWAY ...]\n"
           "                           fetch the eth0 record, sharing, dial schedule and\n"
           "                           package status of each GATEWAY, or of each DA7110 a\n"
           "                           search finds when none is listed, into session FILE\n"
           "  apply SESSION [--only MAC[,MAC...]] [--sections LIST] [--dry-run]\n"
           "                           send sections (network,sharing,modem,dialtimes; all by\n"
           "                           default) of each device to its gateway; --dry-run\n"
           "                           prints the files instead, modem passwords masked\n"
           "  diff SESSION [--only MAC[,MAC...]]\n"
           "                           print what each gateway reports differently from the\n"
           "                           session: network record, sharing, dial schedule,\n"
           "                           applications\n"
           "  Fleet options: --port N, --timeout S, --deadline S, --trace as for gateway\n"
           "  commands, and --json to print one JSON document instead of text lines.\n"
           "\n"
           "Gateway commands (GATEWAY is the gateway's dotted IPv4 address):\n"
           "  reboot                   ask the gateway to reboot\n"
           "  sysinfo                  print the system status text\n"
           "  netstatus                print the status of each interface\n"
           "  get-network IFACE        print one interface's addressing (IFACE eth0 or eth1)\n"
           "  put-network IFACE dhcp\n"
           "  put-network IFACE static IP MASK GATEWAY\n"
           "                           set one interface's addressing\n"
           "  get-sharing              print the connection sharing setting\n"
           "  put-sharing none|IFNAME  turn sharing off, or share the interface IFNAME\n"
           "  put-modem SESSION MAC    send the modem accounts of a device of a session file\n"
           "  get-dialtimes            print the dial schedule as modMgr.cfg\n"
           "  put-dialtimes SESSION MAC\n"
           "                           send the dial schedule of a device of a session file\n"
           "  pkg-status               print the package slots, one line each\n"
           "  pkg-upload SLOT FILE     upload FILE into package slot SLOT\n"
           "\n"
           "Gateway options:\n"
           "  --port N                 the gateway's TCP port (default 6051)\n"
           "  --timeout S              wait at most S seconds for each step of the exchange\n"
           "  --deadline S             end each exchange after S seconds in all, however the\n"
           "                           gateway keeps it going (default ten times the first\n"
           "                           answer's time-out: 1200 s, or ten times --timeout)\n"
           "  --trace                  write the protocol traces to standard error\n"
           "\n"
           "Options:\n"
           "  --help                   show this text\n"
           "  --version                show the version\n"
           "\n"
           "Exit status: 0 on success, 1 when a session file cannot be read or written,\n"
           "64 for a command line that does not parse. A gateway command exits with the\n"
           "exchange's status code (0 success) and prints \"error N: <status>\" when it fails;\n"
           "101 is Kelmot's own: the exchange passed its --deadline.\n"
           "backup and apply exit with the status code of the first failed gateway (0 when\n"
           "all succeeded); diff exits 0 when nothing differs, 1 when something does, and\n"
           "the status code of the first failed exchange otherwise.\n"
           "\n"
           "See kelmotctl(1) for examples.\n";
}

int usageError(const std::string& problem) {
    // Standard error rather than standard output, so a reader of --json or --csv output never
    // receives the message; the problem goes out as given, and a NUL inside it ends the printed
    // text early.
    std::fprintf(stderr, "kelmotctl: %s\nusage: kelmotctl [--help] COMMAND [ARGS]\n",
                 problem.c_str());
    // Returning kUsageExit lets main and the command runners write return usageError(...) in one
    // step.
    return kUsageExit;
}

// Same as usageError, but with the usage line of the gateway form, whose options come before
// GATEWAY.
int gatewayUsageError(const std::string& problem) {
    std::fprintf(stderr,
                 "kelmotctl: %s\nusage: kelmotctl [--port N] [--timeout S] [--deadline S] "
                 "[--trace] GATEWAY COMMAND [ARGS]\n",
                 problem.c_str());
    // Both reporters return kUsageExit, so the exit status does not tell which usage line was
    // shown.
    return kUsageExit;
}

} // namespace kelmotctl
