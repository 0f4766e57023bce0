// The Credential Manager as the keyring of the FTP password: what is stored is what comes
// back, under the name and in the form Windows' own tools show.
#include <gtest/gtest.h>

#include <string>

#include "platform/SecretStore.h"
// clang-format off
#include "platform/Windows_win.h"
#include <wincred.h>
// clang-format on

using namespace kelmot;

namespace {

const std::string Key = "KELMOT_TEST_SECRET";

// The credential as another program reads it: the generic credential's blob, as UTF-16.
std::wstring credentialBlob() {
    PCREDENTIALW found = nullptr;
    if (!::CredReadW(L"Kelmot/KELMOT_TEST_SECRET", CRED_TYPE_GENERIC, 0, &found)) return L"<none>";
    std::wstring blob(reinterpret_cast<const wchar_t*>(found->CredentialBlob),
                      found->CredentialBlobSize / sizeof(wchar_t));
    ::CredFree(found);
    return blob;
}

} // namespace

TEST(SecretStoreTest, TheCredentialManagerKeepsReplacesAndForgetsASecret) {
    SecretStore& keyring = SecretStore::system();
    ASSERT_TRUE(keyring.available());
    ASSERT_TRUE(keyring.erase(Key));
    std::string value = "<untouched>";
    EXPECT_EQ(SecretStore::Lookup::Missing, keyring.lookup(Key, value));
    EXPECT_EQ("<untouched>", value);

    struct Case {
        std::string secret;
        std::wstring asWindowsKeepsIt;
    } cases[] = {
        {"vemk", L"vemk"},
        {"Pa\xC3\x9F-\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xB3-\xE2\x82\xAC",
         L"Pa\u00DF-\u041E\u043B\u0435\u0433-\u20AC"},
        {"a b=;#\"\\", L"a b=;#\"\\"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(keyring.store(Key, c.secret));
        ASSERT_EQ(SecretStore::Lookup::Found, keyring.lookup(Key, value));
        EXPECT_EQ(c.secret, value) << "the last one stored replaces the one before";
        EXPECT_TRUE(c.asWindowsKeepsIt == credentialBlob());
    }

    // Bytes that are not UTF-8 have no UTF-16 form: refused, the stored one stays.
    EXPECT_FALSE(keyring.store(Key, "bad\xFF"));
    ASSERT_EQ(SecretStore::Lookup::Found, keyring.lookup(Key, value));
    EXPECT_EQ(cases[2].secret, value);

    EXPECT_TRUE(keyring.erase(Key));
    EXPECT_EQ(SecretStore::Lookup::Missing, keyring.lookup(Key, value));
    EXPECT_TRUE(credentialBlob() == L"<none>");
    EXPECT_TRUE(keyring.erase(Key)) << "forgetting what is not there is no failure";
}
