// kelmot_serial_ports: prints the serial ports the settings page would offer, one a line:
// the device name, a tab, and the line the list shows. Exit status 0.
//
// It exists for the Windows build's tests, which map a COM port of the Wine prefix and
// check that the listing offers it, and no longer once the mapping is gone.
#include <cstdio>

#include "platform/SerialPortList.h"

int main() {
    for (const kelmot::SerialPortInfo& port : kelmot::listSerialPorts())
        std::printf("%s\t%s\n", port.device.c_str(), kelmot::serialPortLabel(port).c_str());
    return 0;
}
