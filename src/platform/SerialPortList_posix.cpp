#include "platform/SerialPortList.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "platform/SerialPortListInternal.h"

namespace kelmot {
namespace {

using SerialPortListing::cleanName;

// How far up from a tty's device the USB device that carries it may sit: the serial
// port, its interface, the USB device itself, with room for a hub's own levels.
constexpr int UsbSearchDepth = 8;

// The folder that holds sys/ and dev/: the real root unless a test names its own tree.
std::string systemRoot() {
    const char* root = std::getenv("KELMOT_SYSFS_ROOT");
    return root ? std::string(root) : std::string();
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

std::string lastPart(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first line of a small attribute file, without its line end; empty when unreadable.
std::string attribute(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) return std::string();
    return cleanName(line);
}

// The adapter's name as its maker wrote it: the product, after the maker's name unless
// the product already starts with it.
std::string adapterName(const std::string& manufacturer, const std::string& product) {
    if (product.empty()) return manufacturer;
    if (manufacturer.empty() || product.rfind(manufacturer, 0) == 0) return product;
    return manufacturer + " " + product;
}

// Fills in the USB ids and names of the USB device above `device` (a resolved sysfs
// path), if one is there.
void describeUsbAdapter(const std::string& device, const std::string& devicesRoot,
                        SerialPortInfo& port) {
    std::string folder = device;
    for (int level = 0; level < UsbSearchDepth; ++level) {
        const std::string vendor = attribute(folder + "/idVendor");
        const std::string product = attribute(folder + "/idProduct");
        if (!vendor.empty() && !product.empty()) {
            port.usbId =
                SerialPortListing::usbIdFromHardwareId("VID_" + vendor + "&PID_" + product);
            port.description =
                adapterName(attribute(folder + "/manufacturer"), attribute(folder + "/product"));
            return;
        }
        const std::size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return;
        folder.erase(slash);
        // Never past the device tree into unrelated folders.
        if (!devicesRoot.empty() && folder.size() <= devicesRoot.size()) return;
    }
}

// The tty name each /dev/serial/by-id link points at, with the link's own name.
std::map<std::string, std::string> stableNames(const std::string& root) {
    std::map<std::string, std::string> names;
    const std::string folder = root + "/dev/serial/by-id";
    for (const std::string& link : folderEntries(folder)) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink((folder + "/" + link).c_str(), target, sizeof target);
        if (length <= 0) continue;
        const std::string tty = lastPart(std::string(target, static_cast<std::size_t>(length)));
        // Entries come unsorted; the first name in order wins so the choice is stable.
        auto known = names.find(tty);
        if (known == names.end() || SerialPortListing::naturalLess(link, known->second))
            names[tty] = link;
    }
    return names;
}

} // namespace

std::vector<SerialPortInfo> listSerialPorts() {
    const std::string root = systemRoot();
    const std::string classFolder = root + "/sys/class/tty";
    const std::string devicesRoot = resolved(root + "/sys/devices");
    const std::map<std::string, std::string> byId = stableNames(root);
    std::vector<SerialPortInfo> ports;
    for (const std::string& name : folderEntries(classFolder)) {
        const std::string entry = classFolder + "/" + name;
        // Consoles, pseudo-terminals and the like have no hardware behind them.
        const std::string device = resolved(entry + "/device");
        if (device.empty()) continue;
        // The serial core keeps places for UARTs that were never found (type 0, unknown):
        // opening one fails, so it is no choice.
        if (attribute(entry + "/type") == "0") continue;
        // An adapter just pulled out can linger in sysfs after its device node is gone.
        if (!exists(root + "/dev/" + name)) continue;
        SerialPortInfo port;
        port.device = "/dev/" + name;
        describeUsbAdapter(device, devicesRoot, port);
        if (auto link = byId.find(name); link != byId.end()) port.byId = link->second;
        ports.push_back(std::move(port));
    }
    SerialPortListing::sortPorts(ports);
    return ports;
}

} // namespace kelmot
