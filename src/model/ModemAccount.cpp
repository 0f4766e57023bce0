#include "model/ModemAccount.h"

#include <tuple>

namespace kelmot {
namespace {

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

bool operator==(const ModemAccount& a, const ModemAccount& b) {
    return fields(a) == fields(b);
}

} // namespace kelmot
