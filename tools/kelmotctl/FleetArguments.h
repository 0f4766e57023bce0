#pragma once
// The fleet commands' positional words and the rules that tie their options to them, read
// once into the Invocation with the rest of the command line.

#include <string>

#include "Invocation.h"

namespace kelmotctl {

/// Whether `command` is one of the fleet commands.
bool isFleetCommand(const std::string& command);

/// Reads a fleet command's words into `call` (backup's and rollout's GATEWAY addresses,
/// rollout's SLOT and FILE, apply's and diff's SESSION) and checks the options that go with
/// them. False with the usage problem.
bool readFleetArguments(Invocation& call, std::string& problem);

} // namespace kelmotctl
