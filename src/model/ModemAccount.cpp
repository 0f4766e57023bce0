#include "model/ModemAccount.h"

#include <tuple>

namespace kelmot {
namespace {

bool printable(const std::string& text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

auto fields(const ModemAccount& a) {
    return std::tie(a.accountNum, a.accountType, a.advanced, a.modemAPN, a.modemNumber,
                    a.modemUsername, a.modemPassword, a.testDialtone, a.testBusy, a.testCarrier,
                    a.usePulseDial, a.custATCmd, a.custATResponse, a.custUnamePrompt,
                    a.custPasswordPrompt);
}

} // namespace

void ModemAccount::reset() {
    *this = ModemAccount();
}

bool ModemAccount::hasPrintableText() const {
    for (const std::string* text :
         {&modemAPN, &modemNumber, &modemUsername, &modemPassword, &custATCmd, &custATResponse,
          &custUnamePrompt, &custPasswordPrompt})
        if (!printable(*text)) return false;
    return true;
}

bool operator==(const ModemAccount& a, const ModemAccount& b) {
    return fields(a) == fields(b);
}

} // namespace kelmot
