// The settings copy a worker thread reads instead of the configuration store: it must
// answer every read exactly as the store would have at the moment it was taken.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/UpdateFakes.h"
#include "update/SettingsSnapshot.h"

using namespace kelmot;

TEST(SettingsSnapshot, AnswersLikeTheStoreAndKeepsMissingKeysMissing) {
    test::MapSettings store;
    store.strings["set"] = "/dev/ttyUSB0";
    store.strings["empty"] = "";
    store.strings["dash"] = "-";
    store.numbers["port"] = 2121;
    store.numbers["lowest"] = LONG_MIN;
    store.numbers["highest"] = LONG_MAX;
    // Only the listed keys are copied, looked up separately for strings and for numbers. "absent"
    // and "absent-number" are not in the store, and "uncopied-number" is asked for only as a
    // string, so all three must stay missing in the copy rather than pick up a value.
    const SettingsSnapshot copy =
        SettingsSnapshot::take(store, {"set", "empty", "dash", "absent", "uncopied-number"},
                               {"port", "lowest", "highest", "absent-number"});
    // The store changes after the copy was taken, and the check below still expects
    // "/dev/ttyUSB0", so the copy must not follow later writes.
    store.strings["set"] = "changed later";

    struct StringCase {
        const char* key;
        const char* expected;
    };
    // "empty" must give "" and not the fallback, so a stored empty string counts as present.
    // "port" exists only as a number, so asking for it as a string must give the fallback.
    for (const StringCase& c :
         {StringCase{"set", "/dev/ttyUSB0"}, StringCase{"empty", ""}, StringCase{"dash", "-"},
          StringCase{"absent", "fallback"}, StringCase{"port", "fallback"}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(copy.readString(c.key, "fallback"), c.expected);
    }
    struct NumberCase {
        const char* key;
        long expected;
    };
    // Both ends of the long range must come back unchanged. "set" exists only as a string, so
    // reading it as a number must give the fallback 21.
    for (const NumberCase& c :
         {NumberCase{"port", 2121}, NumberCase{"lowest", LONG_MIN}, NumberCase{"highest", LONG_MAX},
          NumberCase{"absent-number", 21}, NumberCase{"set", 21}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(copy.readNumber(c.key, 21), c.expected);
    }
}
