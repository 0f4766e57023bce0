#include "settings/SecretSetting.h"

#include <utility>

namespace kelmot {

SecretSetting::SecretSetting(std::string key, SecretStore& keyring, PlainStore& plain)
    : settingKey(std::move(key)), keyring(keyring), plain(plain) {}

bool SecretSetting::read(std::string& value) {
    if (plain.readPlain(settingKey, value)) return true;
    std::string kept;
    if (keyring.lookup(settingKey, kept) != SecretStore::Lookup::Found) return false;
    value = kept;
    return true;
}

bool SecretSetting::write(const std::string& value) {
    if (keyring.available() && keepInKeyring(value)) return plain.erasePlain(settingKey);
    return plain.writePlain(settingKey, value);
}

bool SecretSetting::erase() {
    // Without a keyring there is nothing of it to forget there.
    const bool forgotten = !keyring.available() || keyring.erase(settingKey);
    return plain.erasePlain(settingKey) && forgotten;
}

SecretSetting::Move SecretSetting::moveToKeyring() {
    std::string value;
    if (!plain.readPlain(settingKey, value)) return Move::NothingToMove;
    if (!keyring.available()) return Move::NoKeyring;
    if (!keepInKeyring(value)) return Move::KeyringRefused;
    return plain.erasePlain(settingKey) ? Move::Moved : Move::PlainKept;
}

SecretSetting::Place SecretSetting::place() {
    return keyring.available() ? Place::Keyring : Place::Plain;
}

bool SecretSetting::keepInKeyring(const std::string& value) {
    if (value.empty()) return keyring.erase(settingKey);
    // Read back before the plain copy may go: a keyring that took the call but kept
    // something else (or nothing) must not cost the user the password.
    std::string kept;
    return keyring.store(settingKey, value) &&
           keyring.lookup(settingKey, kept) == SecretStore::Lookup::Found && kept == value;
}

} // namespace kelmot
