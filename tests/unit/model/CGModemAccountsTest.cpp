// Modem accounts: the table, the session file form and the "chat.dial" text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/CGModemAccounts.h"
#include "support/SectionRoot.h"
#include "support/TraceCapture.h"

using namespace kelmot;

namespace {

ModemAccount gprs(std::uint32_t number, const std::string& apn) {
    ModemAccount a;
    a.accountNum = number;
    a.modemAPN = apn;
    return a;
}

// Builds a POTS account by setting `accountType` to false. The fixed login "user" / "secret" is
// what the expected dial lines and XML below spell out.
ModemAccount pots(std::uint32_t number, const std::string& phone, bool advanced = false) {
    ModemAccount a;
    a.accountNum = number;
    a.accountType = false;
    a.advanced = advanced;
    a.modemNumber = phone;
    a.modemUsername = "user";
    a.modemPassword = "secret";
    return a;
}

// Each `setAccount` is expected to succeed, so callers pass only account numbers 0 to 3.
CGModemAccounts table(const std::vector<ModemAccount>& accounts) {
    CGModemAccounts result;
    for (const ModemAccount& a : accounts)
        EXPECT_TRUE(result.setAccount(a));
    return result;
}

// Returns whatever `writeDialFile` put in the stream. If `written` is given, it receives the
// call's result so a test can check failure and empty text together.
std::string dialFile(const CGModemAccounts& accounts, bool* written = nullptr) {
    std::ostringstream out;
    bool result = accounts.writeDialFile(out);
    if (written) *written = result;
    return out.str();
}

// Reads one "modemAccount" element inside a device element.
CGModemAccounts readAccounts(const std::string& elements) {
    // `SectionRoot` wraps the elements in a `cgDevice` element and parses them. The read must
    // succeed, and `section` is the table it filled.
    SectionRoot<CGModemAccounts> host;
    EXPECT_TRUE(host.read("<cgDevice>" + elements + "</cgDevice>"));
    return host.section;
}

} // namespace

// Numbers 0 to 3 are stored and 4 is refused, which gives four slots. Setting number 2 again
// replaces the GPRS account with a POTS one without adding a fifth entry.
TEST(CGModemAccountsTest, StoresNumbersZeroToThreeOnly) {
    CGModemAccounts accounts;
    for (std::uint32_t n = 0; n <= 3; ++n)
        EXPECT_TRUE(accounts.setAccount(gprs(n, "apn")));
    EXPECT_FALSE(accounts.setAccount(gprs(4, "other")));
    EXPECT_EQ(4u, accounts.accountCount());

    ModemAccount replaced = pots(2, "555");
    EXPECT_TRUE(accounts.setAccount(replaced));
    ModemAccount out;
    EXPECT_TRUE(accounts.getAccount(2, out));
    EXPECT_EQ(replaced, out);
    EXPECT_EQ(4u, accounts.accountCount());
}

// Number 7 fails for being above the limit. Number 0 fails for being absent, since the table holds
// only 1. Each failure prints one error line, and `out` keeps its earlier value.
TEST(CGModemAccountsTest, GetAccountReportsMissingAndTooHighNumbers) {
    CGModemAccounts accounts = table({gprs(1, "apn")});
    ModemAccount untouched = pots(3, "999");
    ModemAccount out = untouched;
    TraceCapture capture;

    EXPECT_FALSE(accounts.getAccount(7, out));
    EXPECT_EQ("Account too high. Max is 4(7)\n", capture.err());
    capture.clear();
    EXPECT_FALSE(accounts.getAccount(0, out));
    EXPECT_EQ("Account 0 not found\n", capture.err());
    EXPECT_EQ(untouched, out);
    EXPECT_EQ("", capture.out());
}

// A GPRS line carries only the APN, so its login is not written. An advanced POTS line adds five
// flag fields and then the four custom strings. The second to fifth flags follow `testDialtone`,
// `testBusy`, `testCarrier` and `usePulseDial` as 1 or 0: the first case has true, true, false,
// false; the custom case has false, true, false, true.
TEST(CGModemAccountsTest, DialFileLines) {
    ModemAccount gprsWithLogin = gprs(0, "internet");
    gprsWithLogin.modemUsername = "hidden";
    gprsWithLogin.modemPassword = "hidden";
    ModemAccount advancedPots = pots(1, "1234", true);
    advancedPots.testCarrier = false;
    ModemAccount advancedCustom = pots(2, "555", true);
    advancedCustom.testDialtone = false;
    advancedCustom.testCarrier = false;
    advancedCustom.usePulseDial = true;
    advancedCustom.custATCmd = "AT&F";
    advancedCustom.custATResponse = "OK";
    advancedCustom.custUnamePrompt = "login:";
    advancedCustom.custPasswordPrompt = "word:";
    ModemAccount plainPots = pots(3, "777");
    plainPots.testBusy = false; // advanced options not in use: not written
    ModemAccount noLogin = pots(1, "42");
    noLogin.modemUsername.clear();
    noLogin.modemPassword.clear();

    struct Case {
        const char* name;
        std::vector<ModemAccount> accounts;
        const char* text;
    } cases[] = {
        {"gprs", {gprsWithLogin}, "GPRS=internet|\n"},
        {"advanced pots", {advancedPots}, "POTS=1234|user|secret|0|1|1|0|0|||||\n"},
        {"custom options",
         {advancedCustom},
         "POTS=555|user|secret|0|0|1|0|1|AT&F|OK|login:|word:|\n"},
        {"plain pots", {plainPots}, "POTS=777|user|secret|\n"},
        {"empty login fields stay", {noLogin}, "POTS=42|||\n"},
        {"ascending, skipping unset",
         {plainPots, gprs(2, ""), gprsWithLogin, pots(1, "")},
         "GPRS=internet|\nPOTS=777|user|secret|\n"},
        {"empty table", {}, ""},
        {"nothing to dial", {gprs(0, ""), pots(1, "")}, ""},
        // No escape exists; a "|" would shift the gateway's fields, so nothing is sent.
        {"separator in a field", {gprsWithLogin, pots(1, "12|34")}, ""},
        {"line end in a field", {gprs(0, "inter\nnet")}, ""},
        {"byte outside US-ASCII", {gprs(0, "caf\xC3\xA9")}, ""},
    };
    // Lines are written in ascending account number. A GPRS account with an empty APN or a POTS
    // account with an empty number is skipped. One bad field anywhere drops the whole file,
    // including valid accounts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool written = false;
        EXPECT_EQ(c.text, dialFile(table(c.accounts), &written));
        // The expected result is true exactly when some text is expected.
        EXPECT_EQ(*c.text != '\0', written);
    }
}

// In the indented session form, GPRS writes only `modemAPN`, even with a username set. Advanced
// POTS writes every child, empty ones included, while plain POTS stops after the password. Text is
// XML-escaped and goes on its own line, twelve spaces in.
TEST(CGModemAccountsTest, XmlFormDependsOnTheAccountType) {
    ModemAccount gprsAccount = gprs(0, "internet");
    gprsAccount.modemUsername = "nobody";
    ModemAccount advanced = pots(1, "1234", true);
    advanced.custATCmd = "AT<&>";
    ModemAccount plain = pots(3, "777");
    EXPECT_EQ("<cgDevice>\n"
              "    <modemAccount accountNum=\"0\" accountType=\"GPRS\" advanced=\"false\">\n"
              "        <modemAPN>\n"
              "            internet\n"
              "        </modemAPN>\n"
              "    </modemAccount>\n"
              "    <modemAccount accountNum=\"1\" accountType=\"POTS\" advanced=\"true\">\n"
              "        <modemNumber>\n            1234\n        </modemNumber>\n"
              "        <modemUsername>\n            user\n        </modemUsername>\n"
              "        <modemPassword>\n            secret\n        </modemPassword>\n"
              "        <testDialtone>\n            true\n        </testDialtone>\n"
              "        <testBusy>\n            true\n        </testBusy>\n"
              "        <testCarrier>\n            true\n        </testCarrier>\n"
              "        <usePulseDial>\n            false\n        </usePulseDial>\n"
              "        <custATCmd>\n            AT&lt;&amp;&gt;\n        </custATCmd>\n"
              "        <custATResponse>\n            \n        </custATResponse>\n"
              "        <custUnamePrompt>\n            \n        </custUnamePrompt>\n"
              "        <custPasswordPrompt>\n            \n        </custPasswordPrompt>\n"
              "    </modemAccount>\n"
              "    <modemAccount accountNum=\"3\" accountType=\"POTS\" advanced=\"false\">\n"
              "        <modemNumber>\n            777\n        </modemNumber>\n"
              "        <modemUsername>\n            user\n        </modemUsername>\n"
              "        <modemPassword>\n            secret\n        </modemPassword>\n"
              "    </modemAccount>\n"
              "</cgDevice>\n",
              SectionRoot<CGModemAccounts>(table({gprsAccount, advanced, plain})).xml());
}

// The round trip keeps only fields the XML form writes. The GPRS login and `testBusy`, and the
// plain account's `testDialtone`, `usePulseDial` and prompt, come back as defaults. The advanced
// account, with its quotes and angle brackets, comes back whole.
TEST(CGModemAccountsTest, RoundTripKeepsWhatIsWrittenAndDefaultsTheRest) {
    ModemAccount gprsAccount = gprs(0, "internet.example");
    gprsAccount.modemUsername = "dropped";
    gprsAccount.modemPassword = "dropped";
    gprsAccount.testBusy = false;
    ModemAccount advanced = pots(1, "0049 30 1234", true);
    advanced.testCarrier = false;
    advanced.usePulseDial = true;
    advanced.custATCmd = "AT&F \"x\" <y>";
    advanced.custPasswordPrompt = "Password:";
    ModemAccount plain = pots(2, "777");
    plain.testDialtone = false;
    plain.usePulseDial = true;
    plain.custUnamePrompt = "dropped";

    CGModemAccounts read = roundTrip(table({gprsAccount, advanced, plain}));

    ASSERT_EQ(3u, read.accountCount());
    ModemAccount out;
    ASSERT_TRUE(read.getAccount(0, out));
    EXPECT_EQ(gprs(0, "internet.example"), out);
    ASSERT_TRUE(read.getAccount(1, out));
    EXPECT_EQ(advanced, out);
    ASSERT_TRUE(read.getAccount(2, out));
    EXPECT_EQ(pots(2, "777"), out);
}

// Only an exact `GPRS` sets `accountType` and only an exact `true` sets `advanced`, while a
// missing `accountType` stays GPRS. `2abc` reads as 2. Both 4294967298 (2^32 + 2) and -4294967294
// reduce to 2 modulo 2^32, so they catch a conversion that wraps.
TEST(CGModemAccountsTest, ReadsAttributesStrictly) {
    struct Case {
        const char* attributes;
        bool stored;
        bool gprs;
        bool advanced;
    } cases[] = {
        {"accountNum=\"2\" accountType=\"GPRS\" advanced=\"true\"", true, true, true},
        {"accountNum=\"2\" accountType=\"gprs\"", true, false, false},
        {"accountNum=\"2\" accountType=\"POTS\" advanced=\"yes\"", true, false, false},
        {"accountNum=\"2abc\"", true, true, false},
        {"accountNum=\"-1\"", false, false, false},
        {"accountNum=\"9\"", false, false, false},
        {"accountNum=\"4294967298\"", false, false, false}, // must not wrap to 2
        {"accountNum=\"-4294967294\"", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // Catches any trace output, such as a refused number's error, so it stays out of the test
        // log.
        TraceCapture quiet;
        CGModemAccounts read = readAccounts(std::string("<modemAccount ") + c.attributes +
                                            "><modemAPN>a</modemAPN></modemAccount>");
        ModemAccount out;
        // A refused number leaves the table empty, so slot 2 is absent and the count is 0.
        EXPECT_EQ(c.stored, read.getAccount(2, out));
        EXPECT_EQ(c.stored ? 1u : 0u, read.accountCount());
        if (!c.stored) continue;
        EXPECT_EQ(c.gprs, out.accountType);
        EXPECT_EQ(c.advanced, out.advanced);
    }
    // No number at all reads as account 0.
    EXPECT_EQ(
        1u,
        readAccounts("<modemAccount><modemAPN>a</modemAPN></modemAccount>").accounts().count(0));
}

// Child text is trimmed of spaces, tabs and line ends. A boolean child is true only for lower-case
// `true`, so `TRUE` reads as false. A second account 0 replaces the first.
TEST(CGModemAccountsTest, ReadsChildTextTrimmedAndLaterAccountsReplaceEarlier) {
    CGModemAccounts read =
        readAccounts("<modemAccount accountNum=\"1\" accountType=\"POTS\">"
                     "<modemNumber>\n\t 12 34 \r\n</modemNumber><testBusy> false </testBusy>"
                     "<unknown>ignored<modemNumber>inner</modemNumber></unknown>"
                     "<testCarrier>TRUE</testCarrier><usePulseDial>\ntrue\n</usePulseDial>"
                     "</modemAccount>"
                     "<modemAccount accountNum=\"0\"><modemAPN>old</modemAPN></modemAccount>"
                     "<modemAccount accountNum=\"0\"><modemAPN> new </modemAPN></modemAccount>");
    ASSERT_EQ(2u, read.accountCount());
    const ModemAccount& pots = read.accounts().at(1);
    EXPECT_EQ("inner", pots.modemNumber); // a known child inside an unknown one still counts
    EXPECT_FALSE(pots.testBusy);
    EXPECT_FALSE(pots.testCarrier);
    EXPECT_TRUE(pots.usePulseDial);
    EXPECT_EQ("new", read.accounts().at(0).modemAPN);
}

// The character reference is decoded into UTF-8 bytes and stored even though the dial file would
// refuse them. Reading does not reject the account, and account 1 is still read.
TEST(CGModemAccountsTest, TextFromAFileIsKeptAsRead) {
    CGModemAccounts read =
        readAccounts("<modemAccount accountNum=\"0\"><modemAPN>caf&#233;</modemAPN></modemAccount>"
                     "<modemAccount accountNum=\"1\"><modemAPN>ok</modemAPN></modemAccount>");
    ASSERT_EQ(2u, read.accountCount());
    EXPECT_EQ("caf\xC3\xA9", read.accounts().at(0).modemAPN);
}

// The stream form puts the attributes in the order `advanced`, `accountNum`, `accountType`, with a
// space before `>`. Each child sits on one unindented line, and the advanced POTS account omits
// `modemPassword`.
TEST(CGModemAccountsTest, PlainFormLeavesOutThePassword) {
    ModemAccount advanced = pots(1, "1234", true);
    advanced.custATCmd = "ATZ";
    std::ostringstream out;
    out << table({gprs(0, "internet"), advanced});
    EXPECT_EQ("<modemAccount advanced=\"false\" accountNum=\"0\" accountType=\"GPRS\" >\n"
              "<modemAPN>internet</modemAPN>\n"
              "</modemAccount>\n"
              "<modemAccount advanced=\"true\" accountNum=\"1\" accountType=\"POTS\" >\n"
              "<modemNumber>1234</modemNumber>\n"
              "<modemUsername>user</modemUsername>\n"
              "<testDialtone>true</testDialtone>\n"
              "<testBusy>true</testBusy>\n"
              "<testCarrier>true</testCarrier>\n"
              "<usePulseDial>false</usePulseDial>\n"
              "<custATCmd>ATZ</custATCmd>\n"
              "<custATResponse></custATResponse>\n"
              "<custUnamePrompt></custUnamePrompt>\n"
              "<custPasswordPrompt></custPasswordPrompt>\n"
              "</modemAccount>\n",
              out.str());
}

// Changing the copy's password makes the tables differ while the original keeps "secret", so the
// copy holds its own table. After `reset` the copy is empty, and an empty table differs from a
// filled one.
TEST(CGModemAccountsTest, CopiesAndEqualityFollowTheTable) {
    CGModemAccounts a = table({pots(0, "1"), gprs(3, "apn")});
    CGModemAccounts copy(a);
    EXPECT_EQ(a, copy);
    ModemAccount changed = pots(0, "1");
    changed.modemPassword = "other";
    copy.setAccount(changed);
    EXPECT_NE(a, copy);
    ModemAccount out;
    ASSERT_TRUE(a.getAccount(0, out));
    EXPECT_EQ("secret", out.modemPassword);

    copy.reset();
    EXPECT_EQ(0u, copy.accountCount());
    EXPECT_NE(a, copy);
}
