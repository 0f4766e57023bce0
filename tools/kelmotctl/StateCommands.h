#pragma once
// state and ensure: one gateway's whole readable configuration as a JSON document, and
// bringing a gateway to a desired one.

#include <string>

#include "Invocation.h"

namespace kelmotctl {

/// "state" or "ensure".
bool isStateCommand(const std::string& command);

/// Reads GATEWAY (and ensure's DESIRED) from the positional words. False with the usage
/// problem.
bool readStateArguments(Invocation& call, std::string& problem);

/// Runs state or ensure and prints its JSON document; the exit status.
int runStateCommand(const Invocation& call);

} // namespace kelmotctl
