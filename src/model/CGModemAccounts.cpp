#include "model/CGModemAccounts.h"

#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "model/XmlBytes.h"
#include "platform/Trace.h"

namespace kelmot {
namespace {

// The file has no escape: a "|" would shift every later field of the line and a line end
// would start a new account. What is wrong is named, never shown: it may be a password.
std::string dialFieldProblem(const std::string& field) {
    constexpr unsigned char firstPrintable = 0x20;
    constexpr unsigned char lastPrintable = 0x7E;
    for (char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '|') return "holds a \"|\"";
        if (c == '\n' || c == '\r') return "holds a line end";
        if (byte < firstPrintable || byte == lastPrintable + 1) return "holds a control character";
        if (byte > lastPrintable) return "holds a byte outside printable US-ASCII";
    }
    return {};
}

const char* const kAccountElement = "modemAccount";

// The names are views: every child element of an account is looked up here, and a view
// knows its length, so most names are told apart without comparing a character.
using TextField = ModemAccount::TextField;
using FlagField = ModemAccount::FlagField;

const char* boolText(bool value) {
    return value ? "true" : "false";
}

const TextField* findText(const std::string& name) {
    for (const TextField& field : ModemAccount::textFields())
        if (name == field.name) return &field;
    return nullptr;
}

const FlagField* findFlag(const std::string& name) {
    for (const FlagField& field : ModemAccount::dialFlagFields())
        if (name == field.name) return &field;
    return nullptr;
}

using Child = std::pair<const char*, std::string>;

// The child elements an account is saved with, in file order: a GPRS account keeps its
// APN only, a POTS account its login and, when in use, the advanced options.
std::vector<Child> childElements(const ModemAccount& a, bool withPassword) {
    if (a.accountType) return {{"modemAPN", a.modemAPN}};
    std::vector<Child> children{{"modemNumber", a.modemNumber}, {"modemUsername", a.modemUsername}};
    if (withPassword) children.emplace_back("modemPassword", a.modemPassword);
    if (!a.advanced) return children;
    for (const FlagField& flag : ModemAccount::dialFlagFields())
        children.emplace_back(flag.name.data(), boolText(a.*flag.member));
    children.emplace_back("custATCmd", a.custATCmd);
    children.emplace_back("custATResponse", a.custATResponse);
    children.emplace_back("custUnamePrompt", a.custUnamePrompt);
    children.emplace_back("custPasswordPrompt", a.custPasswordPrompt);
    return children;
}

// Leading decimal digits as a signed number, none giving 0. A number no account can
// carry is kept out of range rather than wrapped, so it can never pose as 0 to 3.
std::uint32_t readAccountNumber(const std::string& value) {
    // strtoll saturates, so an overflow lands outside the range as well.
    long long number = std::strtoll(value.c_str(), nullptr, 10);
    if (number < 0 || number > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(number);
}

// One field of a "chat.dial" line: the account member it comes from and its text.
using DialField = std::pair<const char*, std::string>;

// The fields of one "chat.dial" line; empty when the account produces no line.
std::vector<DialField> dialFields(const ModemAccount& a) {
    if (a.accountType) {
        if (a.modemAPN.empty()) return {};
        return {{"modemAPN", "GPRS=" + a.modemAPN}};
    }
    if (a.modemNumber.empty()) return {};
    std::vector<DialField> fields{{"modemNumber", "POTS=" + a.modemNumber},
                                  {"modemUsername", a.modemUsername},
                                  {"modemPassword", a.modemPassword}};
    if (!a.advanced) return fields;
    fields.emplace_back("advanced", "0");
    for (const FlagField& flag : ModemAccount::dialFlagFields())
        fields.emplace_back(flag.name.data(), a.*flag.member ? "1" : "0");
    fields.insert(fields.end(), {{"custATCmd", a.custATCmd},
                                 {"custATResponse", a.custATResponse},
                                 {"custUnamePrompt", a.custUnamePrompt},
                                 {"custPasswordPrompt", a.custPasswordPrompt}});
    return fields;
}

} // namespace

CGModemAccounts::CGModemAccounts() {
    reset();
}

CGModemAccounts::CGModemAccounts(const CGModemAccounts& other)
    : DocParserChild(other), table(other.table) {}

void CGModemAccounts::reset() {
    resetFramework();
    table.clear();
}

bool CGModemAccounts::setAccount(const ModemAccount& account) {
    // Anything else would make the session file unreadable or split a "chat.dial" line.
    if (account.accountNum > kMaxAccountNum) return false;
    table[account.accountNum] = account;
    return true;
}

bool CGModemAccounts::getAccount(std::uint32_t number, ModemAccount& account) const {
    if (number > kMaxAccountNum) {
        traceFormat(TraceChannel::Err, "Account too high. Max is %u(%u)\n", kMaxAccountNum + 1,
                    number);
        return false;
    }
    auto found = table.find(number);
    if (found == table.end()) {
        traceFormat(TraceChannel::Err, "Account %u not found\n", number);
        return false;
    }
    account = found->second;
    return true;
}

std::string CGModemAccounts::dialFileProblem() const {
    for (const auto& entry : table) {
        for (const DialField& field : dialFields(entry.second)) {
            const std::string problem = dialFieldProblem(field.second);
            if (!problem.empty())
                return std::string(field.first) + " of account " + std::to_string(entry.first) +
                       " " + problem + ", which chat.dial cannot carry";
        }
    }
    return {};
}

bool CGModemAccounts::writeDialFile(std::ostream& out) const {
    if (!dialFileProblem().empty()) return false;
    std::string text;
    for (const auto& entry : table) {
        const std::vector<DialField> fields = dialFields(entry.second);
        for (const DialField& field : fields) {
            text += field.second;
            text += '|';
        }
        if (!fields.empty()) text += '\n';
    }
    if (text.empty()) return false;
    out << text;
    return static_cast<bool>(out);
}

std::ostream& CGModemAccounts::writeStream(std::ostream& out) const {
    for (const auto& entry : table) {
        const ModemAccount& a = entry.second;
        out << '<' << kAccountElement << " advanced=\"" << boolText(a.advanced)
            << "\" accountNum=\"" << a.accountNum << "\" accountType=\""
            << (a.accountType ? "GPRS" : "POTS") << "\" >\n";
        for (const Child& child : childElements(a, false))
            out << '<' << child.first << '>' << child.second << "</" << child.first << ">\n";
        out << "</" << kAccountElement << ">\n";
    }
    return out;
}

XmlWriter& CGModemAccounts::writeXml(XmlWriter& writer) const {
    for (const auto& entry : table) {
        const ModemAccount& a = entry.second;
        AttributeList attributes;
        attributes.add("advanced", boolText(a.advanced));
        attributes.addUnsigned("accountNum", a.accountNum);
        attributes.add("accountType", a.accountType ? "GPRS" : "POTS");
        writer.openElement(kAccountElement, attributes);
        for (const Child& child : childElements(a, true)) {
            writer.openElement(child.first);
            writer.writeText(child.second);
            writer.closeElement();
        }
        writer.closeElement();
    }
    return writer;
}

int CGModemAccounts::handleStartElement(const std::string& name, AttributeList& attributes) {
    if (isActive() && (findText(name) || findFlag(name))) {
        stack.push_back(name);
        text.clear();
        return accept(name);
    }
    if (isActive() || name != kAccountElement) return notClaimed();
    stack.push_back(name);
    work.reset();
    for (const AttributeList::Pair& p : attributes) {
        if (p.first == "advanced")
            work.advanced = p.second == "true";
        else if (p.first == "accountNum")
            work.accountNum = readAccountNumber(p.second);
        else if (p.first == "accountType")
            work.accountType = p.second == "GPRS";
    }
    return accept(name);
}

int CGModemAccounts::handleCharacters(const std::string& chunk) {
    if (stack.empty()) return notClaimed();
    text += chunk;
    return accept(stack.back());
}

int CGModemAccounts::handleEndElement(const std::string& name) {
    if (stack.empty() || stack.back() != name) return notClaimed();
    stack.pop_back();
    if (name == kAccountElement) {
        setAccount(work); // a number above 3 is dropped without a word
        return complete();
    }
    storeChildText(name);
    return accept(name);
}

void CGModemAccounts::storeChildText(const std::string& name) {
    std::string value = elementBytes(text);
    if (const TextField* field = findText(name))
        work.*field->member = value;
    else if (const FlagField* flag = findFlag(name))
        work.*flag->member = value == "true";
}

} // namespace kelmot
