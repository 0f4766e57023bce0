#pragma once
// What the port listing's shared part gives each system's half; only the platform layer
// and its tests include it.

#include <string>
#include <vector>

#include "platform/SerialPortList.h"

namespace kelmot {
namespace SerialPortListing {

/// Natural order of names: runs of digits compare by their value, so "ttyUSB2" comes
/// before "ttyUSB10" and "COM9" before "COM10"; other characters compare as bytes.
bool naturalLess(const std::string& a, const std::string& b);
/// Sorts the ports by device name in natural order; a device listed twice is kept once.
void sortPorts(std::vector<SerialPortInfo>& ports);
/// "vvvv:pppp" from a Windows hardware id ("USB\VID_0403&PID_6001&REV_0600",
/// "FTDIBUS\COMPORT&VID_0403&PID_6001"), lower-case; empty when it names no USB ids.
std::string usbIdFromHardwareId(const std::string& hardwareId);
/// The text with control characters dropped and surrounding blanks trimmed: names come
/// from a device's own firmware.
std::string cleanName(const std::string& text);

} // namespace SerialPortListing
} // namespace kelmot
