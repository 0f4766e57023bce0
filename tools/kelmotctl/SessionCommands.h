#pragma once

#include "Invocation.h"

namespace kelmotctl {

/// "session show FILE" and "session rewrite IN OUT": 0, 66 when a session file cannot be read
/// or written, 74 when standard output cannot, 64 for other words.
int runSessionCommand(const Invocation& call);

} // namespace kelmotctl
