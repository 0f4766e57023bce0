#pragma once

#include <string>
#include <vector>

namespace kelmotctl {

/// "session show FILE" and "session rewrite IN OUT"; args[0] is "session".
int runSessionCommand(const std::vector<std::string>& args);

} // namespace kelmotctl
