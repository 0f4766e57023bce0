// Where the FTP password ends up, between the keyring and the settings store's own entry,
// for each state the two can be found in and each thing the window does with it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "settings/SecretSetting.h"

using namespace kelmot;

namespace {

using Held = std::optional<std::string>;
// The entry name that both fakes' held() look up, so each check reads the same key the
// SecretSetting under test was given.
const char* const Key = "UPDATE_FTP_PASSWORD";

/// A keyring that answers or not, and that may refuse a secret or keep a different one.
class FakeKeyring : public SecretStore {
public:
    // RefusesStore makes store() fail outright; KeepsOtherValue stores only the first half of the
    // value, so "site" is kept as "si" and a read-back comparison differs from what was written.
    enum class Fault { None, RefusesStore, KeepsOtherValue };

    // While false, every call fails: available() is false, store() and erase() return false, and
    // lookup() reports NoService without touching the value.
    bool answers = true;
    Fault fault = Fault::None;
    // Tests seed this map directly, so the initial contents never pass through store() and are not
    // altered by the fault.
    std::map<std::string, std::string> kept;

    bool available() override { return answers; }
    bool store(const std::string& key, const std::string& value) override {
        if (!answers || fault == Fault::RefusesStore) return false;
        kept[key] = fault == Fault::KeepsOtherValue ? value.substr(0, value.size() / 2) : value;
        return true;
    }
    // The value is written only on Found; Missing and NoService leave the caller's string as it
    // was.
    Lookup lookup(const std::string& key, std::string& value) override {
        if (!answers) return Lookup::NoService;
        const auto found = kept.find(key);
        if (found == kept.end()) return Lookup::Missing;
        value = found->second;
        return Lookup::Found;
    }
    // Erasing an absent key still succeeds while the keyring answers.
    bool erase(const std::string& key) override {
        if (!answers) return false;
        kept.erase(key);
        return true;
    }
    // Reports Key's entry as an optional, so "no entry" and "an empty entry" compare differently.
    Held held() const {
        const auto found = kept.find(Key);
        return found == kept.end() ? Held() : Held(found->second);
    }
};

/// The settings file's entries; a read-only one takes no change.
class FakeFile : public SecretSetting::PlainStore {
public:
    bool readOnly = false;
    std::map<std::string, std::string> entries;

    bool readPlain(const std::string& key, std::string& value) override {
        const auto found = entries.find(key);
        if (found == entries.end()) return false;
        value = found->second;
        return true;
    }
    // A read-only file refuses every write, including writes that would not change the value.
    bool writePlain(const std::string& key, const std::string& value) override {
        if (readOnly) return false;
        entries[key] = value;
        return true;
    }
    bool erasePlain(const std::string& key) override {
        // Read-only: the erase counts as done only when there is no entry to remove, so erasing
        // something already absent never fails.
        if (readOnly) return entries.count(key) == 0;
        entries.erase(key);
        return true;
    }
    Held held() const {
        const auto found = entries.find(Key);
        return found == entries.end() ? Held() : Held(found->second);
    }
};

// StartUp runs moveToKeyring(); Save and Clear both call write() with the case's saved text, Clear
// just passing an empty one; Erase runs erase().
enum class Action { StartUp, Save, Clear, Erase };

struct Case {
    const char* what;
    bool keyringAnswers;
    FakeKeyring::Fault fault;
    bool fileReadOnly;
    // An empty optional means no entry at all, while "" is an entry that holds empty text; the
    // cases rely on the difference.
    Held keyringBefore;
    Held fileBefore;
    Action action;
    const char* saved; ///< the field's text for Save
    // Expected:
    Held keyringAfter;
    Held fileAfter;
    Held readAfter; ///< none: the caller's default ("vemk") applies
};

const FakeKeyring::Fault Sound = FakeKeyring::Fault::None;
const Held None;

// Each row gives the before states, the action and the expected after states. For example, with
// KeepsOtherValue the keyring ends up holding "si", the file keeps "site", and read() still yields
// "site".
const Case cases[] = {
    {"no keyring: the file keeps the password at start-up", false, Sound, false, None, "site",
     Action::StartUp, "", None, "site", "site"},
    {"keyring: a clear-text password moves into it and leaves the file", true, Sound, false, None,
     "site", Action::StartUp, "", "site", None, "site"},
    {"keyring holds an older one: the file's, written while no keyring answered, wins", true, Sound,
     false, "older", "newer", Action::StartUp, "", "newer", None, "newer"},
    {"keyring holds one, the file none: start-up changes nothing", true, Sound, false, "kept", None,
     Action::StartUp, "", "kept", None, "kept"},
    {"neither holds one: the default applies", true, Sound, false, None, None, Action::StartUp, "",
     None, None, None},
    {"keyring refuses: the file keeps its copy", true, FakeKeyring::Fault::RefusesStore, false,
     None, "site", Action::StartUp, "", None, "site", "site"},
    {"keyring keeps something else: the file keeps its copy", true,
     FakeKeyring::Fault::KeepsOtherValue, false, None, "site", Action::StartUp, "", "si", "site",
     "site"},
    {"read-only file: the keyring gets a copy, the file's stays and is read", true, Sound, true,
     None, "site", Action::StartUp, "", "site", "site", "site"},
    {"an empty password in the file moves as no password", true, Sound, false, "older", "",
     Action::StartUp, "", None, None, None},
    {"saving with a keyring keeps it there and drops a stale file copy", true, Sound, false,
     "older", "stale", Action::Save, "typed", "typed", None, "typed"},
    {"saving without a keyring writes the file as always", false, Sound, false, None, "older",
     Action::Save, "typed", None, "typed", "typed"},
    {"saving an empty field without a keyring stores it empty, as always", false, Sound, false,
     None, "older", Action::Save, "", None, "", ""},
    {"saving when the keyring refuses falls back to the file", true,
     FakeKeyring::Fault::RefusesStore, false, None, None, Action::Save, "typed", None, "typed",
     "typed"},
    {"clearing the field with a keyring forgets the password: the default again", true, Sound,
     false, "older", None, Action::Clear, "", None, None, None},
    {"removing the setting forgets both copies", true, Sound, false, "kept", "stale", Action::Erase,
     "", None, None, None},
    {"removing it without a keyring removes the file's entry", false, Sound, false, None, "site",
     Action::Erase, "", None, None, None},
};

// Lets gtest name a failing parameter by its description instead of printing the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

class SecretSettingTest : public ::testing::TestWithParam<Case> {};

TEST_P(SecretSettingTest, LeavesThePasswordWhereItBelongs) {
    const Case& c = GetParam();
    FakeKeyring keyring;
    keyring.fault = c.fault;
    // Seeding goes straight into kept before answers is set, so a keyring that does not answer can
    // still hold an old secret.
    if (c.keyringBefore) keyring.kept[Key] = *c.keyringBefore;
    keyring.answers = c.keyringAnswers;
    FakeFile file;
    if (c.fileBefore) file.entries[Key] = *c.fileBefore;
    // An unrelated entry, checked after the action to show that only Key's entry is ever changed.
    file.entries["SEARCH_ADDRESS"] = "127.0.0.1";
    file.readOnly = c.fileReadOnly;
    // The setting works over both fakes, which live in this scope for the whole test.
    SecretSetting password(Key, keyring, file);

    switch (c.action) {
    case Action::StartUp:
        password.moveToKeyring();
        break;
    case Action::Save:
    case Action::Clear:
        password.write(c.saved);
        break;
    case Action::Erase:
        password.erase();
        break;
    }

    keyring.answers = true; // to look inside; the next read is with the keyring as it was
    EXPECT_EQ(c.keyringAfter, keyring.held()) << c.what;
    EXPECT_EQ(c.fileAfter, file.held()) << c.what;
    EXPECT_EQ("127.0.0.1", file.entries["SEARCH_ADDRESS"]) << "other settings stay";
    // Restores the case's keyring state so that read() sees the keyring as the action did.
    keyring.answers = c.keyringAnswers;
    // The sentinel shows whether read() leaves the value alone when it finds nothing.
    std::string value = "<untouched>";
    const bool found = password.read(value);
    EXPECT_EQ(c.readAfter, found ? Held(value) : Held()) << c.what;
    if (!found) {
        EXPECT_EQ("<untouched>", value);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecretSettingTest, ::testing::ValuesIn(cases));

// A file without the entry gives NothingToMove even with a keyring. A half-kept secret counts as
// KeyringRefused, just like a refused store. A read-only file gives PlainKept.
TEST(SecretSettingMoveTest, SaysWhatTheMoveDid) {
    struct Row {
        bool answers;
        FakeKeyring::Fault fault;
        bool readOnly;
        Held file;
        SecretSetting::Move expected;
    };
    const Row rows[] = {
        {true, Sound, false, None, SecretSetting::Move::NothingToMove},
        {false, Sound, false, "p", SecretSetting::Move::NoKeyring},
        {true, Sound, false, "p", SecretSetting::Move::Moved},
        {true, FakeKeyring::Fault::RefusesStore, false, "p", SecretSetting::Move::KeyringRefused},
        {true, FakeKeyring::Fault::KeepsOtherValue, false, "p",
         SecretSetting::Move::KeyringRefused},
        {true, Sound, true, "p", SecretSetting::Move::PlainKept},
    };
    for (const Row& row : rows) {
        FakeKeyring keyring;
        keyring.answers = row.answers;
        keyring.fault = row.fault;
        FakeFile file;
        if (row.file) file.entries[Key] = *row.file;
        file.readOnly = row.readOnly;
        SecretSetting password(Key, keyring, file);
        EXPECT_EQ(row.expected, password.moveToKeyring());
        // In these rows place() follows only whether the keyring answers, whatever the fault or
        // the file's mode.
        EXPECT_EQ(row.answers ? SecretSetting::Place::Keyring : SecretSetting::Place::Plain,
                  password.place());
    }
}

} // namespace
