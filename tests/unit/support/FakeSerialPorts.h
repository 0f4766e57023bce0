#pragma once
// A folder laid out as Linux shows serial ports, for the port listing to read in place of
// the real /sys and /dev: USB adapters under their hub with the ids and names they report,
// ports on the main board, the serial core's empty places, and the links udev makes under
// /dev/serial/by-id. Links are relative, as the kernel's and udev's are.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kelmot::test {

class FakeSerialPorts {
public:
    /// The environment variable that points the listing at such a folder.
    static constexpr const char* RootVariable = "KELMOT_SYSFS_ROOT";

    /// One USB-serial adapter as its tty shows it.
    struct UsbAdapter {
        std::string tty;          ///< "ttyUSB0"
        std::string busPath;      ///< where it sits on the bus: "1-2", "1-1.4"
        std::string vendor;       ///< idVendor, "0403"
        std::string product;      ///< idProduct, "6001"
        std::string manufacturer; ///< empty: the adapter reports none
        std::string productName;  ///< empty: the adapter reports none
        std::string byId;         ///< link name under /dev/serial/by-id; empty: none
    };

    /// Lays the tree out in `root` (an empty folder).
    explicit FakeSerialPorts(std::string root) : root(std::move(root)) {
        std::filesystem::create_directories(path("sys/class/tty"));
        std::filesystem::create_directories(path("dev/serial/by-id"));
    }

    /// Sets the environment variable to this tree for the caller's process (and the
    /// programs it starts).
    void install() const { ::setenv(RootVariable, root.c_str(), 1); }
    static void uninstall() { ::unsetenv(RootVariable); }

    /// Plugs in an adapter: its USB device, interface and tty in sysfs, its device node and,
    /// when named, its by-id link.
    void plug(const UsbAdapter& adapter) const {
        const std::string usb = "sys/devices/pci0000:00/0000:00:14.0/usb1/" + adapter.busPath;
        write(usb + "/idVendor", adapter.vendor);
        write(usb + "/idProduct", adapter.product);
        if (!adapter.manufacturer.empty()) write(usb + "/manufacturer", adapter.manufacturer);
        if (!adapter.productName.empty()) write(usb + "/product", adapter.productName);
        const std::string port = usb + "/" + adapter.busPath + ":1.0/" + adapter.tty;
        addTty(adapter.tty, port);
        node(adapter.tty);
        if (!adapter.byId.empty()) link("dev/serial/by-id/" + adapter.byId, "dev/" + adapter.tty);
    }

    /// A port of the main board's serial core; `type` 0 is the core's place for a UART it
    /// never found.
    void boardPort(const std::string& tty, int type) const {
        const std::string port = "sys/devices/platform/serial8250";
        addTty(tty, port);
        write("sys/devices/platform/serial8250/tty/" + tty + "/type", std::to_string(type));
        node(tty);
    }

    /// A terminal with no hardware behind it (a virtual console): no device link.
    void virtualTerminal(const std::string& tty) const {
        const std::string own = "sys/devices/virtual/tty/" + tty;
        std::filesystem::create_directories(path(own));
        link("sys/class/tty/" + tty, own);
        node(tty);
    }

    /// Removes the device node, leaving sysfs and by-id as an unplugging can for a moment.
    void removeNode(const std::string& tty) const { std::filesystem::remove(path("dev/" + tty)); }

    std::string path(const std::string& inside) const { return root + "/" + inside; }

private:
    // The tty's own folder below its device, the class entry pointing at it, and the
    // folder's link back to the device.
    void addTty(const std::string& tty, const std::string& device) const {
        const std::string own = device + "/tty/" + tty;
        std::filesystem::create_directories(path(own));
        link("sys/class/tty/" + tty, own);
        link(own + "/device", device);
    }
    void node(const std::string& tty) const { write("dev/" + tty, ""); }
    void write(const std::string& inside, const std::string& value) const {
        std::filesystem::create_directories(std::filesystem::path(path(inside)).parent_path());
        std::ofstream(path(inside)) << value << (value.empty() ? "" : "\n");
    }
    void link(const std::string& inside, const std::string& target) const {
        const std::filesystem::path at(path(inside));
        std::filesystem::create_directories(at.parent_path());
        std::filesystem::create_symlink(
            std::filesystem::path(path(target)).lexically_relative(at.parent_path()), at);
    }

    std::string root;
};

} // namespace kelmot::test
