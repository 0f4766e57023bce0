#pragma once
// What the Windows files of the platform layer share: the system headers in one order
// (winsock2.h must come before windows.h), Winsock's start-up, and the system's words for
// an error number.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace kelmot {

/// Starts Winsock 2.2 on the first call (cleaned up when the process ends); true when it
/// is usable.
bool winsockReady();

/// The system's text for a Win32 or Winsock error number, without its trailing line end.
std::string windowsErrorText(unsigned long error);

} // namespace kelmot
