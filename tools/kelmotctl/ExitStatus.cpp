/*
 * Maps a status code onto the 0 to 255 range an exit status holds.
 */
#include "ExitStatus.h"

namespace kelmotctl {
namespace {

constexpr int largestExitStatus = 255;

} // namespace

int exitStatusOf(int status) {
    return status < 0 || status > largestExitStatus ? largestExitStatus : status;
}

} // namespace kelmotctl
