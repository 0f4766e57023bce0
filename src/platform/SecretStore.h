#pragma once
// The desktop's keyring, where a secret setting is kept instead of a file: the Secret
// Service on the session bus (libsecret) on Linux, the Credential Manager on Windows.

#include <string>

namespace kelmot {

/// A keyring of named secrets. Every call is bounded in time and never asks the user
/// anything (no unlock prompt): a keyring that cannot answer without one counts as absent.
/// No call writes a secret's value into a trace or an error text.
class SecretStore {
public:
    /// What a look-up found.
    enum class Lookup { Found, Missing, NoService };

    virtual ~SecretStore() = default;

    /// Whether a keyring answers now and would take a secret.
    virtual bool available() = 0;
    /// Keeps `value` under `key`, replacing what was there; false when the keyring refused.
    virtual bool store(const std::string& key, const std::string& value) = 0;
    /// The secret kept under `key` in `value` (Found), none kept (Missing), or no keyring
    /// to ask (NoService); `value` is left alone unless Found.
    virtual Lookup lookup(const std::string& key, std::string& value) = 0;
    /// Forgets the secret under `key`; true also when none was kept.
    virtual bool erase(const std::string& key) = 0;

    /// The system's keyring for this program's secrets (one per process).
    static SecretStore& system();
};

} // namespace kelmot
