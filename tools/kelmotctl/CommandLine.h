#pragma once
// kelmotctl's grammar: one option table for every command, options before, after or among
// the positional words, read into one Invocation.

#include <string>
#include <vector>

#include "Invocation.h"
#include "gateway/GatewayLink.h"

namespace kelmotctl {

class CommandLine {
public:
    /// Reads the words after the program's name. False with a one-line problem that names
    /// the option or word concerned; `call` is only changed on success. With --help or
    /// --version nothing else is checked beyond the options' spelling.
    static bool parse(const std::vector<std::string>& args, Invocation& call, std::string& problem);

    /// The link every exchange of the invocation uses: its port, time-outs and deadline.
    static kelmot::GatewayLink linkOf(const Invocation& call);
};

} // namespace kelmotctl
