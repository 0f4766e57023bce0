#pragma once
// What a program is handed by the system it runs on, as the core takes it: its arguments
// and the per-user folder where it may keep state of its own, each in UTF-8.

#include <string>
#include <vector>

namespace kelmot {

/// The program's arguments, the program's own name first. POSIX: `argv` as it came. Windows:
/// the wide command line in UTF-8 (the narrow `argv` holds the ANSI code page's spelling,
/// in which a name such as "Олег" is lost); `argv` only when that cannot be read.
std::vector<std::string> programArguments(int argc, char** argv);

/// The per-user folder where Kelmot keeps what it writes for itself (its log when the
/// working directory takes none); it need not exist yet. POSIX: $XDG_STATE_HOME/kelmot
/// when that is an absolute name, else $HOME/.local/state/kelmot. Windows: the user's local
/// application data folder's Kelmot. Empty when the system names no such place.
std::string userStateFolder();

} // namespace kelmot
