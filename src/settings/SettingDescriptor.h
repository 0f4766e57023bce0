#pragma once
// One program setting as a settings page shows it: the store key, its label and the kind
// of control that edits it.

#include <functional>
#include <optional>
#include <string>

namespace kelmot {

/// The control a setting gets and how its value is stored.
enum class SettingKind { YesNo, Text, File, Number, Secret, Address, SerialPort };

class SettingDescriptor {
public:
    /// What is wrong with a value a user typed, in words; empty when it may be stored.
    using Check = std::function<std::string(const std::string& value)>;

    /// A boolean setting edited with a check box.
    static SettingDescriptor yesNo(std::string key, std::string label);
    /// A string setting edited with a text field.
    static SettingDescriptor text(std::string key, std::string label);
    /// A string setting whose value must pass `check` before Save Changes stores it;
    /// `fallback` is shown while the key is missing.
    static SettingDescriptor text(std::string key, std::string label, Check check,
                                  std::string fallback);
    /// A dotted IPv4 address typed into a four-field address entry; `fallback` (an
    /// address) is shown while the key is missing.
    static SettingDescriptor address(std::string key, std::string label, std::string fallback);
    /// A string setting typed into a masked field and never shown in clear (a password);
    /// `fallback` stands for a missing key.
    static SettingDescriptor secret(std::string key, std::string label, std::string fallback);
    /// A serial port's device name ("/dev/ttyUSB0", "COM3"), chosen from the ports present
    /// or typed (a pseudo-terminal's path).
    static SettingDescriptor serialPort(std::string key, std::string label);
    /// A file path chosen with a file dialog that offers `filter` ("Name (*.x)|*.x").
    static SettingDescriptor file(std::string key, std::string label, std::string filter);
    /// An integer setting from `minimum` to `maximum` edited with a spin control.
    static SettingDescriptor number(std::string key, std::string label, int minimum, int maximum);
    /// The same, showing `fallback` while the key is missing.
    static SettingDescriptor number(std::string key, std::string label, int minimum, int maximum,
                                    int fallback);

    const std::string& key() const { return storeKey; }
    const std::string& label() const { return shownLabel; }
    SettingKind kind() const { return settingKind; }
    /// The file dialog's filter; empty for other kinds.
    const std::string& filter() const { return fileFilter; }
    int minimum() const { return lowest; }
    /// The check of a text setting (none unless given) and what a missing key shows.
    const Check& check() const { return valueCheck; }
    const std::string& fallback() const { return fallbackText; }
    const std::optional<int>& numberFallback() const { return fallbackNumber; }
    int maximum() const { return highest; }

private:
    SettingDescriptor(SettingKind kind, std::string key, std::string label);

    SettingKind settingKind;
    std::string storeKey;
    std::string shownLabel;
    std::string fileFilter;
    int lowest = 0;
    int highest = 100;
    Check valueCheck;
    std::string fallbackText;
    std::optional<int> fallbackNumber;
};

} // namespace kelmot
