#pragma once
// The serial ports present on this computer, for a person choosing one: each under the
// name the transceiver opens it by and, for a USB adapter, with the adapter's name and
// USB ids, since a USB adapter's number changes from one plug to the next.

#include <string>
#include <vector>

namespace kelmot {

/// One serial port that can be opened now. Text is UTF-8.
struct SerialPortInfo {
    /// What the transceiver opens: "/dev/ttyUSB0", "COM3".
    std::string device;
    /// The adapter's name ("FTDI FT232R USB UART"); empty when the system does not say.
    std::string description;
    /// USB vendor and product id as "vvvv:pppp" in lower-case hexadecimal; empty unless the
    /// port is a USB adapter.
    std::string usbId;
    /// The port's stable name under /dev/serial/by-id (the link's own name); empty when
    /// none points at it, and always on Windows.
    std::string byId;
};

/// The ports present now, sorted by device name in natural order (ttyS2 before ttyS10).
/// Ports the system only keeps a place for, and adapters unplugged a moment ago, are left
/// out. On Linux the listing reads /sys and /dev, or the folders sys/ and dev/ under the
/// folder that KELMOT_SYSFS_ROOT names (tests set it); on Windows it asks SetupAPI's
/// ports class, or the COM devices the system maps when that lists none. Empty, never an
/// error, when nothing can be read.
std::vector<SerialPortInfo> listSerialPorts();

/// One line for a list to choose from: the device, then what is known of the adapter
/// ("/dev/ttyUSB0 - FTDI FT232R USB UART (0403:6001)", "COM1").
std::string serialPortLabel(const SerialPortInfo& port);

} // namespace kelmot
