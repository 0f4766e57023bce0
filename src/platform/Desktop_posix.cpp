/*
 * Detects a display when either the X11 or the Wayland display variable is set, whatever its
 * value.
 */
#include "platform/Desktop.h"

#include <cstdlib>

namespace kelmot {
namespace Desktop {

bool available() {
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

std::string advice() {
    return "there is no display to open the window on; run it from a desktop session, over "
           "\"ssh -X\", or on a virtual display (xvfb-run kelmot)";
}

} // namespace Desktop
} // namespace kelmot
