/*
 * Factory functions build each kind of SettingDescriptor through the one private constructor, then
 * set only the fields that kind uses. Checked text, address and secret settings get fallback text,
 * a file setting gets its dialog filter, and a number setting gets its range and an optional
 * fallback. Fields a factory leaves alone keep the class defaults, so non-number kinds still carry
 * the range 0 to 100 and an empty check.
 */
#include "settings/SettingDescriptor.h"

#include <utility>

namespace kelmot {

// Key and label are taken by value and moved in, so callers passing temporaries pay for no copy.
SettingDescriptor::SettingDescriptor(SettingKind kind, std::string key, std::string label)
    : settingKind(kind), storeKey(std::move(key)), shownLabel(std::move(label)) {}

SettingDescriptor SettingDescriptor::yesNo(std::string key, std::string label) {
    return SettingDescriptor(SettingKind::YesNo, std::move(key), std::move(label));
}

SettingDescriptor SettingDescriptor::text(std::string key, std::string label) {
    return SettingDescriptor(SettingKind::Text, std::move(key), std::move(label));
}

// This is the plain text setting plus the check that the panel hands to SmartTextCtrl and the text
// shown for a missing key.
SettingDescriptor SettingDescriptor::text(std::string key, std::string label, Check check,
                                          std::string fallback) {
    SettingDescriptor descriptor(SettingKind::Text, std::move(key), std::move(label));
    descriptor.valueCheck = std::move(check);
    descriptor.fallbackText = std::move(fallback);
    return descriptor;
}

SettingDescriptor SettingDescriptor::address(std::string key, std::string label,
                                             std::string fallback) {
    SettingDescriptor descriptor(SettingKind::Address, std::move(key), std::move(label));
    descriptor.fallbackText = std::move(fallback);
    return descriptor;
}

SettingDescriptor SettingDescriptor::secret(std::string key, std::string label,
                                            std::string fallback) {
    SettingDescriptor descriptor(SettingKind::Secret, std::move(key), std::move(label));
    descriptor.fallbackText = std::move(fallback);
    return descriptor;
}

SettingDescriptor SettingDescriptor::serialPort(std::string key, std::string label) {
    return SettingDescriptor(SettingKind::SerialPort, std::move(key), std::move(label));
}

SettingDescriptor SettingDescriptor::file(std::string key, std::string label, std::string filter) {
    SettingDescriptor descriptor(SettingKind::File, std::move(key), std::move(label));
    descriptor.fileFilter = std::move(filter);
    return descriptor;
}

SettingDescriptor SettingDescriptor::number(std::string key, std::string label, int minimum,
                                            int maximum) {
    // The range is not validated here; minimum and maximum reach the spin control's SetRange
    // unchanged.
    SettingDescriptor descriptor(SettingKind::Number, std::move(key), std::move(label));
    descriptor.lowest = minimum;
    descriptor.highest = maximum;
    return descriptor;
}

SettingDescriptor SettingDescriptor::number(std::string key, std::string label, int minimum,
                                            int maximum, int fallback) {
    // Building through the range-only overload keeps one construction path. The plain overload
    // leaves numberFallback empty, and the panel then calls no setFallback.
    SettingDescriptor descriptor = number(std::move(key), std::move(label), minimum, maximum);
    descriptor.fallbackNumber = fallback;
    return descriptor;
}

} // namespace kelmot
