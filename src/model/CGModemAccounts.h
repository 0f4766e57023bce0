#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "model/DocParserChild.h"
#include "model/ModemAccount.h"

namespace kelmot {

/// A device's modem accounts, numbered 0 to 3: held for the Modem Accounts page, kept in
/// the session file as "modemAccount" elements and sent to the gateway as "chat.dial".
class CGModemAccounts : public DocParserChild {
public:
    static constexpr std::uint32_t kMaxAccountNum = 3;

    CGModemAccounts();
    /// Copies the account table only; the parse state starts fresh.
    CGModemAccounts(const CGModemAccounts& other);
    CGModemAccounts& operator=(const CGModemAccounts& other) = default;

    /// Stores or overwrites the account under its number. False, and nothing changes, for
    /// a number above 3.
    bool setAccount(const ModemAccount& account);
    /// Copies out the account with that number; false (with a line on standard error and
    /// `account` untouched) when the number is above 3 or not in the table.
    bool getAccount(std::uint32_t number, ModemAccount& account) const;
    std::size_t accountCount() const { return table.size(); }
    /// The table in ascending account number.
    const std::map<std::uint32_t, ModemAccount>& accounts() const { return table; }

    /// Writes the "chat.dial" text, one line per account with an APN (GPRS) or a number
    /// (POTS). True when at least one line was written. Writes nothing and returns false
    /// when a field that would be written holds "|" (the separator), a line end or any other
    /// byte outside printable US-ASCII: the file has no escape for them.
    bool writeDialFile(std::ostream& out) const;
    /// Why writeDialFile refuses, naming the field, the account and the cause
    /// ("modemPassword of account 1 holds a \"|\", which chat.dial cannot carry", never the
    /// value); empty when every field can be written.
    std::string dialFileProblem() const;

    /// Plain diagnostic form; leaves out the passwords.
    std::ostream& writeStream(std::ostream& out) const override;
    XmlWriter& writeXml(XmlWriter& writer) const override;
    void reset() override;
    int handleCharacters(const std::string& text) override;
    int handleStartElement(const std::string& name, AttributeList& attributes) override;
    int handleEndElement(const std::string& name) override;

    /// Same numbers holding equal accounts.
    friend bool operator==(const CGModemAccounts& a, const CGModemAccounts& b) {
        return a.table == b.table;
    }
    friend bool operator!=(const CGModemAccounts& a, const CGModemAccounts& b) { return !(a == b); }

private:
    void storeChildText(const std::string& name);

    std::string text;
    std::map<std::uint32_t, ModemAccount> table;
    ModemAccount work;
    std::vector<std::string> stack;
};

} // namespace kelmot
