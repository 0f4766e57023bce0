#pragma once

#include <string>
#include <vector>

namespace kelmotctl {

/// Whether the command line talks to a gateway: it starts with a gateway option (--port,
/// --timeout, --trace) or with a dotted IPv4 address.
bool isGatewayCommand(const std::vector<std::string>& args);

/// "[--port N] [--timeout S] [--trace] GATEWAY COMMAND [ARGS]": one exchange with the
/// gateway. Returns the exchange's status code (0 success), 64 for a usage error.
int runGatewayCommand(const std::vector<std::string>& args);

} // namespace kelmotctl
