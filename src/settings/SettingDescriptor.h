#pragma once
// One program setting as a settings page shows it: the store key, its label and the kind
// of control that edits it.

#include <string>

namespace kelmot {

/// The control a setting gets and how its value is stored.
enum class SettingKind { YesNo, Text, File, Number };

class SettingDescriptor {
public:
    /// A boolean setting edited with a check box.
    static SettingDescriptor yesNo(std::string key, std::string label);
    /// A string setting edited with a text field.
    static SettingDescriptor text(std::string key, std::string label);
    /// A file path chosen with a file dialog that offers `filter` ("Name (*.x)|*.x").
    static SettingDescriptor file(std::string key, std::string label, std::string filter);
    /// An integer setting from `minimum` to `maximum` edited with a spin control.
    static SettingDescriptor number(std::string key, std::string label, int minimum, int maximum);

    const std::string& key() const { return storeKey; }
    const std::string& label() const { return shownLabel; }
    SettingKind kind() const { return settingKind; }
    /// The file dialog's filter; empty for other kinds.
    const std::string& filter() const { return fileFilter; }
    int minimum() const { return lowest; }
    int maximum() const { return highest; }

private:
    SettingDescriptor(SettingKind kind, std::string key, std::string label);

    SettingKind settingKind;
    std::string storeKey;
    std::string shownLabel;
    std::string fileFilter;
    int lowest = 0;
    int highest = 100;
};

} // namespace kelmot
