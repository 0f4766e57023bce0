// What both systems' halves of the serial port listing share: the line a port is offered
// under, the natural order of device names, and the USB ids in a Windows hardware id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SerialPortList.h"
#include "platform/SerialPortListInternal.h"

using namespace kelmot;

// A label is the device, then " - " and the description when that is not empty, then the USB id in
// parentheses when that is not empty. The fourth field shows in none of these labels.
TEST(SerialPortLabel, ShowsTheDeviceFirstAndWhatIsKnownOfTheAdapter) {
    struct Case {
        SerialPortInfo port;
        const char* label;
    } cases[] = {
        {{"/dev/ttyUSB0", "FTDI FT232R USB UART", "0403:6001", "usb-FTDI"},
         "/dev/ttyUSB0 - FTDI FT232R USB UART (0403:6001)"},
        {{"/dev/ttyUSB1", "", "1a86:7523", ""}, "/dev/ttyUSB1 (1a86:7523)"},
        {{"COM3", "Communications Port", "", ""}, "COM3 - Communications Port"},
        {{"/dev/ttyS0", "", "", ""}, "/dev/ttyS0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.label, serialPortLabel(c.port));
}

// Digit runs compare by value, so COM9 sorts before COM10 and ttyUSB2 before ttyUSB10. ttyUSB1 and
// ttyUSB01 are equal in value yet both stay, while the second COM9 is dropped by sortPorts. Names
// starting with / come before COM because '/' is below 'C'.
TEST(SerialPortListing, NaturalOrderComparesNumbersByValue) {
    std::vector<SerialPortInfo> ports;
    for (const char* device : {"COM10", "/dev/ttyUSB10", "COM9", "/dev/ttyUSB1", "/dev/ttyS0",
                               "/dev/ttyUSB2", "COM1", "/dev/ttyACM0", "COM9", "/dev/ttyUSB01"})
        ports.push_back({device, "", "", ""});
    SerialPortListing::sortPorts(ports);
    std::vector<std::string> devices;
    for (const SerialPortInfo& port : ports)
        devices.push_back(port.device);
    EXPECT_EQ(
        (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB1", "/dev/ttyUSB01",
                                  "/dev/ttyUSB2", "/dev/ttyUSB10", "COM1", "COM9", "COM10"}),
        devices)
        << "sorted by value, each device once";
    // A name never sorts before itself, which a strict ordering requires, and a name that is a
    // prefix of another sorts first.
    EXPECT_FALSE(SerialPortListing::naturalLess("ttyUSB1", "ttyUSB1"));
    EXPECT_TRUE(SerialPortListing::naturalLess("ttyUSB", "ttyUSB0"));
    EXPECT_FALSE(SerialPortListing::naturalLess("ttyUSB0", "ttyUSB"));
}

// The ids follow VID_ and PID_ written in either case, need four hex digits each, and come back
// lower-case; an id that is absent, too short or not hexadecimal gives an empty string.
TEST(SerialPortListing, UsbIdsAreReadFromWindowsHardwareIds) {
    struct Case {
        const char* hardwareId;
        const char* usbId;
    } cases[] = {
        {"USB\\VID_0403&PID_6001&REV_0600", "0403:6001"},
        {"FTDIBUS\\COMPORT&VID_0403&PID_6015", "0403:6015"},
        {"USB\\VID_1A86&PID_7523&REV_0264", "1a86:7523"},
        {"usb\\vid_067b&pid_2303", "067b:2303"},
        {"ACPI\\PNP0501", ""},
        {"USB\\VID_04&PID_6001", ""},   // too short to be an id
        {"USB\\VID_0403&PID_60G1", ""}, // not hexadecimal
        {"USB\\VID_0403", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usbId, SerialPortListing::usbIdFromHardwareId(c.hardwareId)) << c.hardwareId;
}

// Blanks are trimmed from both ends and control bytes are dropped wherever they stand; bytes above
// 0x7F stay, and an all-blank name becomes empty.
TEST(SerialPortListing, NamesLoseControlCharactersAndSurroundingBlanks) {
    EXPECT_EQ("FT232R USB UART", SerialPortListing::cleanName("  FT232R USB UART \n"));
    // The literal is split so that b is not read as a further hex digit of \x7f; both ESC and DEL
    // are dropped.
    EXPECT_EQ("ab", SerialPortListing::cleanName("a\x1b\x7f"
                                                 "b"));
    EXPECT_EQ("Zo\xc3\xab's adapter", SerialPortListing::cleanName("Zo\xc3\xab's adapter"))
        << "UTF-8 stays";
    EXPECT_EQ("", SerialPortListing::cleanName(" \t "));
}
