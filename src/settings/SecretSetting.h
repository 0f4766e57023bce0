#pragma once
// One setting kept in the desktop's keyring when one answers, and in the program's own
// settings store (the file or the registry) only when none does.

#include <string>

#include "platform/SecretStore.h"

namespace kelmot {

class SecretSetting {
public:
    /// The settings store's own entry for the setting, where it lives without a keyring.
    class PlainStore {
    public:
        virtual ~PlainStore() = default;
        /// The stored value in `value`; false when the store has none.
        virtual bool readPlain(const std::string& key, std::string& value) = 0;
        virtual bool writePlain(const std::string& key, const std::string& value) = 0;
        /// Removes the entry; true also when there was none.
        virtual bool erasePlain(const std::string& key) = 0;
    };

    /// Where the setting is kept when written now.
    enum class Place { Keyring, Plain };
    /// What moving a plain copy into the keyring did.
    enum class Move { NothingToMove, Moved, NoKeyring, KeyringRefused, PlainKept };

    /// The setting `key`, kept in `keyring` or `plain` (both outlive it).
    SecretSetting(std::string key, SecretStore& keyring, PlainStore& plain);

    const std::string& key() const { return settingKey; }

    /// The value in `value`; false when neither store holds one (the caller's default then
    /// applies). A copy in the plain store wins: it is written only while no keyring
    /// answers, so it is newer than whatever the keyring kept before.
    bool read(std::string& value);
    /// Keeps `value` in the keyring when one answers, and removes the plain copy; an empty
    /// value there forgets the setting, so its default applies again. Without a keyring,
    /// or when it refuses, the plain store keeps the value, as it always did.
    bool write(const std::string& value);
    /// Forgets the setting in both stores.
    bool erase();
    /// Moves a plain copy into the keyring when one answers. The plain copy goes only once
    /// the keyring gives the value back, so a failure anywhere leaves it where it was.
    Move moveToKeyring();
    /// Where a value written now would be kept.
    Place place();

private:
    bool keepInKeyring(const std::string& value);

    std::string settingKey;
    SecretStore& keyring;
    PlainStore& plain;
};

} // namespace kelmot
