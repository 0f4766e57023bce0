#pragma once
// The host's serial interface (termios and poll, or the Win32 communications calls) under
// the few calls the transceiver needs. Works on any terminal device, pseudo-terminals
// included; failures return -1 (or NoPort, or a failed Setup) and leave the reason in
// lastError().

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SocketHandle.h"

namespace kelmot {
namespace SerialPort {

#ifdef _WIN32
/// A Win32 file HANDLE held as an integer; -1 is INVALID_HANDLE_VALUE.
using Handle = std::intptr_t;
#else
using Handle = int;
#endif
inline constexpr Handle NoPort = -1;

/// How a setting step that reads the current values and writes changed ones ended.
enum class Setup { Done, ReadFailed, WriteFailed };

/// Opens an existing device for reading and writing, non-blocking, never as the
/// controlling terminal and not shared with other programs; NoPort on failure.
Handle open(const std::string& device);
/// Throws away what waits in the device's input and output queues; 0 or -1.
int discardQueues(Handle port);
/// Raw 8N1 at `bitsPerSecond`, receiver on, modem status lines ignored, no hardware or
/// software flow control; a speed the host does not know fails the write.
Setup setLineOptions(Handle port, std::int32_t bitsPerSecond);
/// Lets a read return at once with what is there (VMIN 0, VTIME 0): read() keeps time.
Setup setImmediateReads(Handle port);
/// Drops DTR and RTS; 0, or -1 when the device has no modem lines (a pty has none).
int dropModemLines(Handle port);
/// Waits until everything written has been sent; 0 or -1.
int drain(Handle port);

/// Reads up to `count` bytes, returning when all arrived, `intervalMs` after the last byte
/// received, or `totalMs` after the call: the bytes read (0 when none came) or -1. When
/// `wake` is a handle (a cancel token's), the read also ends, with what it has, once `wake`
/// is readable.
long read(Handle port, void* buffer, std::size_t count, int totalMs, int intervalMs,
          SocketHandle wake = NoSocket);
/// Writes `count` bytes, giving up after `totalMs`: the bytes written (fewer when time ran
/// out) or -1.
long write(Handle port, const void* bytes, std::size_t count, int totalMs);

/// Releases the handle; 0 or -1.
int close(Handle port);

/// The error number of the last failed call on this thread.
int lastError();
/// The system's text for an error number.
std::string errorText(int error);

} // namespace SerialPort
} // namespace kelmot
