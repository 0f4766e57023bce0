#pragma once
// Keys of the program settings in the per-user configuration store, with the defaults a
// read falls back to when a key is missing. Values are read at every use, never cached.

namespace kelmot {
namespace setting {

/// Device name of the serial port wired to the gateway's console (string, default empty).
inline constexpr char UPDATE_SERIAL_PORT_DEVICE[] = "UPDATE_SERIAL_PORT_DEVICE";
/// Kernel image (.bin) for V2 gateways (file path, default empty).
inline constexpr char KERNEL2_PATH[] = "KERNEL2_PATH";
/// User image (.img) for V2 gateways (file path, default empty).
inline constexpr char USER2_PATH[] = "USER2_PATH";
/// Kernel image (.bin) for V3 gateways (file path, default empty).
inline constexpr char KERNEL3_PATH[] = "KERNEL3_PATH";
/// Root image (.dsk) for V3 gateways (file path, default empty).
inline constexpr char ROOT3_PATH[] = "ROOT3_PATH";
/// User archive (.tar) for V3 gateways (file path, default empty).
inline constexpr char USER3_PATH[] = "USER3_PATH";
/// Password of the gateway's FTP login (string); never shown on a page nor logged, and
/// kept in the system keyring rather than the store whenever one answers.
inline constexpr char UPDATE_FTP_PASSWORD[] = "UPDATE_FTP_PASSWORD";
inline constexpr char UPDATE_FTP_PASSWORD_DEFAULT[] = "vemk";
/// TCP port of the gateway's FTP service (integer); another value reaches an emulator.
inline constexpr char UPDATE_FTP_PORT[] = "UPDATE_FTP_PORT";
inline constexpr long UPDATE_FTP_PORT_DEFAULT = 21;

} // namespace setting
} // namespace kelmot
