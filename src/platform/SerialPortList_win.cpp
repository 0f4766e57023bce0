#include "platform/SerialPortList.h"

#include "platform/Windows_win.h"

#include <setupapi.h>

#include <cwchar>
#include <string>

#include "platform/SerialPortListInternal.h"
#include "platform/WidePath_win.h"

namespace kelmot {
namespace {

using SerialPortListing::cleanName;

// The device setup class of serial and parallel ports, spelled out here so that no
// GUID library has to be linked for it.
const GUID PortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The highest COM number the system hands out.
constexpr int HighestComNumber = 256;

// A string property of the device; a list of strings (the hardware ids) gives its first.
std::wstring deviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t buffer[1024] = {};
    DWORD type = 0;
    // One character fewer than the buffer, so the text always ends in a zero.
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, &type,
                                             reinterpret_cast<BYTE*>(buffer),
                                             sizeof buffer - 2 * sizeof(wchar_t), nullptr))
        return std::wstring();
    if (type != REG_SZ && type != REG_MULTI_SZ) return std::wstring();
    return std::wstring(buffer);
}

// The name the port is opened by ("COM3"), from the device's own registry key.
std::wstring portName(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return std::wstring();
    wchar_t buffer[256] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer - sizeof(wchar_t);
    const LONG read = ::RegQueryValueExW(key, L"PortName", nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    ::RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) return std::wstring();
    return std::wstring(buffer);
}

bool isComPort(const std::wstring& name) {
    return name.size() > 3 && ::_wcsnicmp(name.c_str(), L"COM", 3) == 0;
}

// The friendly name without the port it ends with ("USB Serial Port (COM3)"), since the
// list shows the port in front of it.
std::string adapterName(const std::wstring& friendly, const std::wstring& port) {
    std::wstring name = friendly;
    const std::wstring suffix = L" (" + port + L")";
    if (name.size() > suffix.size() &&
        ::_wcsicmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0)
        name.erase(name.size() - suffix.size());
    return cleanName(narrow(name));
}

std::vector<SerialPortInfo> portsOfSetupClass() {
    std::vector<SerialPortInfo> ports;
    HDEVINFO devices = ::SetupDiGetClassDevsW(&PortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return ports;
    SP_DEVINFO_DATA device = {};
    device.cbSize = sizeof device;
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
        const std::wstring name = portName(devices, device);
        // The class holds the printer ports (LPT1) too.
        if (!isComPort(name)) continue;
        std::wstring friendly = deviceProperty(devices, device, SPDRP_FRIENDLYNAME);
        if (friendly.empty()) friendly = deviceProperty(devices, device, SPDRP_DEVICEDESC);
        SerialPortInfo port;
        port.device = narrow(name);
        port.description = adapterName(friendly, name);
        port.usbId = SerialPortListing::usbIdFromHardwareId(
            narrow(deviceProperty(devices, device, SPDRP_HARDWAREID)));
        ports.push_back(std::move(port));
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return ports;
}

// The COM devices the system maps, for a system whose setup classes list no ports (Wine
// maps the COM ports of its prefix as DOS devices only).
std::vector<SerialPortInfo> mappedComDevices() {
    std::vector<SerialPortInfo> ports;
    for (int number = 1; number <= HighestComNumber; ++number) {
        const std::wstring name = L"COM" + std::to_wstring(number);
        wchar_t target[1024];
        if (::QueryDosDeviceW(name.c_str(), target, sizeof target / sizeof target[0]) == 0)
            continue;
        SerialPortInfo port;
        port.device = narrow(name);
        ports.push_back(std::move(port));
    }
    return ports;
}

} // namespace

std::vector<SerialPortInfo> listSerialPorts() {
    std::vector<SerialPortInfo> ports = portsOfSetupClass();
    if (ports.empty()) ports = mappedComDevices();
    SerialPortListing::sortPorts(ports);
    return ports;
}

} // namespace kelmot
