// The serial ports a user is offered on Linux, read from a fake sysfs and /dev tree laid
// out as the kernel and udev show two USB adapters, a board port, the serial core's empty
// places and an adapter pulled out a moment ago.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/SerialPortList.h"
#include "support/FakeSerialPorts.h"
#include "support/TempDir.h"

using namespace kelmot;
using kelmot::test::FakeSerialPorts;

namespace {

const FakeSerialPorts::UsbAdapter Ftdi = {"ttyUSB10",
                                          "1-2",
                                          "0403",
                                          "6001",
                                          "FTDI",
                                          "FT232R USB UART",
                                          "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
const FakeSerialPorts::UsbAdapter Ch340 = {
    "ttyUSB2", "1-1.4", "1a86", "7523", "", "USB Serial", "usb-1a86_USB_Serial-if00-port0"};
const FakeSerialPorts::UsbAdapter Pulled = {
    "ttyUSB1",
    "1-3",
    "067b",
    "2303",
    "Prolific Technology Inc.",
    "USB-Serial Controller",
    "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0"};

class SerialPortListTest : public ::testing::Test {
protected:
    void SetUp() override { tree.install(); }
    void TearDown() override { FakeSerialPorts::uninstall(); }

    TempDir scratch;
    FakeSerialPorts tree{scratch.path()};
};

struct Listed {
    std::string device;
    std::string description;
    std::string usbId;
    std::string byId;
};

void expectPorts(const std::vector<Listed>& expected) {
    const std::vector<SerialPortInfo> ports = listSerialPorts();
    ASSERT_EQ(expected.size(), ports.size());
    for (std::size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(expected[n].device);
        EXPECT_EQ(expected[n].device, ports[n].device);
        EXPECT_EQ(expected[n].description, ports[n].description);
        EXPECT_EQ(expected[n].usbId, ports[n].usbId);
        EXPECT_EQ(expected[n].byId, ports[n].byId);
    }
}

} // namespace

TEST_F(SerialPortListTest, ListsPresentPortsWithTheirAdaptersInNaturalOrder) {
    tree.plug(Ftdi);
    tree.plug(Ch340);
    tree.plug(Pulled);
    tree.removeNode("ttyUSB1"); // sysfs and the by-id link linger, the node is gone
    tree.boardPort("ttyS0", 4); // a 16550A on the board
    tree.boardPort("ttyS1", 0); // a place the serial core keeps for a UART it never found
    tree.virtualTerminal("tty1");

    expectPorts({
        {"/dev/ttyS0", "", "", ""},
        {"/dev/ttyUSB2", "USB Serial", "1a86:7523", Ch340.byId},
        {"/dev/ttyUSB10", "FTDI FT232R USB UART", "0403:6001", Ftdi.byId},
    });
}

TEST_F(SerialPortListTest, AnAdapterPluggedInLaterIsListedByTheNextCall) {
    tree.plug(Ch340);
    ASSERT_EQ(1u, listSerialPorts().size());
    tree.plug(Pulled);
    expectPorts({
        {"/dev/ttyUSB1", "Prolific Technology Inc. USB-Serial Controller", "067b:2303",
         Pulled.byId},
        {"/dev/ttyUSB2", "USB Serial", "1a86:7523", Ch340.byId},
    });
}

TEST_F(SerialPortListTest, AnAdapterWithoutNamesOrLinkStillShowsItsIds) {
    // A maker's product name that repeats its own name is not doubled either.
    tree.plug({"ttyACM0", "2-1", "2341", "0043", "Arduino", "Arduino Uno", ""});
    tree.plug({"ttyUSB0", "2-2", "10C4", "EA60", "", "", ""});
    expectPorts({
        {"/dev/ttyACM0", "Arduino Uno", "2341:0043", ""},
        {"/dev/ttyUSB0", "", "10c4:ea60", ""},
    });
}

TEST_F(SerialPortListTest, AMissingTreeListsNothing) {
    ::setenv(FakeSerialPorts::RootVariable, scratch.path("nowhere").c_str(), 1);
    EXPECT_TRUE(listSerialPorts().empty());
}
