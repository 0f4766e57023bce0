#include "platform/UserEnvironment.h"

#include <cstdlib>

namespace kelmot {

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int n = 0; n < argc && argv[n]; ++n)
        arguments.emplace_back(argv[n]);
    return arguments;
}

std::string userStateFolder() {
    // A relative XDG_STATE_HOME is to be ignored: it would move with the working directory.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/kelmot";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/state/kelmot";
    return std::string();
}

} // namespace kelmot
