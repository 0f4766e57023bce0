/*
 * Gives the modem account equality over every field, plus static name-to-member tables for its
 * text fields and dial option flags. Readers and writers can loop over these tables instead of
 * naming each member.
 */
#include "model/ModemAccount.h"

#include <tuple>

namespace kelmot {
namespace {

auto fields(const ModemAccount& a) {
    // Tuples of references compare member by member in this order; a field left out here takes no
    // part in ==.
    return std::tie(a.accountNum, a.accountType, a.advanced, a.modemAPN, a.modemNumber,
                    a.modemUsername, a.modemPassword, a.testDialtone, a.testBusy, a.testCarrier,
                    a.usePulseDial, a.custATCmd, a.custATResponse, a.custUnamePrompt,
                    a.custPasswordPrompt);
}

} // namespace

const std::vector<ModemAccount::TextField>& ModemAccount::textFields() {
    static const std::vector<TextField> fields = {
        {"modemAPN", &ModemAccount::modemAPN},
        {"modemNumber", &ModemAccount::modemNumber},
        {"modemUsername", &ModemAccount::modemUsername},
        {"modemPassword", &ModemAccount::modemPassword},
        {"custATCmd", &ModemAccount::custATCmd},
        {"custATResponse", &ModemAccount::custATResponse},
        {"custUnamePrompt", &ModemAccount::custUnamePrompt},
        {"custPasswordPrompt", &ModemAccount::custPasswordPrompt},
    };
    return fields;
}

const std::vector<ModemAccount::FlagField>& ModemAccount::dialFlagFields() {
    static const std::vector<FlagField> fields = {
        {"testDialtone", &ModemAccount::testDialtone},
        {"testBusy", &ModemAccount::testBusy},
        {"testCarrier", &ModemAccount::testCarrier},
        {"usePulseDial", &ModemAccount::usePulseDial},
    };
    return fields;
}

// Assigning a default-constructed account restores the in-class initializers, such as GPRS and the
// three dial tests switched on.
void ModemAccount::reset() {
    *this = ModemAccount();
}

bool operator==(const ModemAccount& a, const ModemAccount& b) {
    return fields(a) == fields(b);
}

} // namespace kelmot
