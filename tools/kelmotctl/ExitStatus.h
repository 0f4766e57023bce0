#pragma once
// kelmotctl's exit statuses: each outcome a script may want to tell apart has its own. A
// gateway command exits with the protocol's status code instead, so kelmotctl's own from 64
// up keep clear of the codes the protocol defines (1 to 17, 100, 101); diff's 1 and 2 can
// be low because diff never passes a code on. --help, the man page and the README list them.

namespace kelmotctl {

constexpr int kSuccessExit = 0;
/// diff: a gateway reports something other than the session holds.
constexpr int kDiffersExit = 1;
/// diff: an exchange with at least one gateway failed (which outweighs a difference); the
/// status codes are on the gateway's lines and in the JSON document.
constexpr int kDiffFailedExit = 2;
/// The command line does not parse.
constexpr int kUsageExit = 64;
/// rollout: every upload went through, but a gateway's slot then named another package.
constexpr int kUnconfirmedExit = 65;
/// A session file, a report or a package cannot be read or written, or a session holds no
/// device a command names.
constexpr int kSessionFileExit = 66;
/// --retry-failed: the report lists no failed gateway, or none that the session holds; no
/// gateway was contacted.
constexpr int kNothingToRetryExit = 67;
/// The search could not be sent, or backup found no gateway to back up.
constexpr int kSearchExit = 69;
/// Standard output could not be written.
constexpr int kOutputExit = 74;
/// Ended by SIGINT (the shell's 128 + 2).
constexpr int kInterruptedExit = 130;

/// A status code as an exit status: codes outside 0 to 255 become 255, so a gateway's code
/// never wraps round to success.
int exitStatusOf(int status);

} // namespace kelmotctl
