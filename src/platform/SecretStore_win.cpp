#include "platform/SecretStore.h"

// clang-format off
#include "platform/Windows_win.h"
#include <wincred.h>
// clang-format on

#include <string>

#include "platform/WidePath_win.h"

namespace kelmot {
namespace {

// The Credential Manager's generic credentials, one per setting, named after the program
// so that the user finds them under "Windows Credentials" in the Control Panel.
std::wstring targetOf(const std::string& key) {
    return L"Kelmot/" + widen(key);
}

// A name no setting has: asking for it tells whether the user has a credential store at
// all (a service account or a network log-on has none).
constexpr const wchar_t* ProbeTarget = L"Kelmot/(probe)";

class CredentialStore : public SecretStore {
public:
    bool available() override {
        PCREDENTIALW found = nullptr;
        if (::CredReadW(ProbeTarget, CRED_TYPE_GENERIC, 0, &found)) {
            ::CredFree(found);
            return true;
        }
        return ::GetLastError() == ERROR_NOT_FOUND;
    }

    bool store(const std::string& key, const std::string& value) override {
        const std::wstring target = targetOf(key);
        // Kept as UTF-16, as Windows' own tools keep a password; text that is not UTF-8
        // has no such form and is refused, leaving it where it was.
        std::wstring secret = widen(value);
        if (target.empty() || (secret.empty() && !value.empty())) return false;
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = const_cast<wchar_t*>(target.c_str());
        credential.CredentialBlobSize = static_cast<DWORD>(secret.size() * sizeof(wchar_t));
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(&secret[0]);
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        credential.UserName = const_cast<wchar_t*>(L"Kelmot");
        const bool written = ::CredWriteW(&credential, 0) != FALSE;
        ::SecureZeroMemory(&secret[0], secret.size() * sizeof(wchar_t));
        return written;
    }

    Lookup lookup(const std::string& key, std::string& value) override {
        PCREDENTIALW found = nullptr;
        if (!::CredReadW(targetOf(key).c_str(), CRED_TYPE_GENERIC, 0, &found))
            return ::GetLastError() == ERROR_NOT_FOUND ? Lookup::Missing : Lookup::NoService;
        value = narrow(std::wstring(reinterpret_cast<const wchar_t*>(found->CredentialBlob),
                                    found->CredentialBlobSize / sizeof(wchar_t)));
        ::CredFree(found);
        return Lookup::Found;
    }

    bool erase(const std::string& key) override {
        return ::CredDeleteW(targetOf(key).c_str(), CRED_TYPE_GENERIC, 0) ||
               ::GetLastError() == ERROR_NOT_FOUND;
    }
};

} // namespace

SecretStore& SecretStore::system() {
    static CredentialStore keyring;
    return keyring;
}

} // namespace kelmot
