#pragma once
// Finds a sanitizer's report in what a started program wrote to standard error. A report
// is a failure even when the program's exit status looks right: AddressSanitizer exits 1,
// which is also the status of many expected errors.

#include <gtest/gtest.h>

#include <string>

namespace kelmot::test {

/// True when `errorOutput` holds a report of AddressSanitizer, LeakSanitizer, UBSan or
/// ThreadSanitizer.
inline bool holdsSanitizerReport(const std::string& errorOutput) {
    for (const char* mark :
         {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "SUMMARY: AddressSanitizer",
          "SUMMARY: UndefinedBehaviorSanitizer", "SUMMARY: LeakSanitizer",
          "WARNING: ThreadSanitizer", "SUMMARY: ThreadSanitizer"})
        if (errorOutput.find(mark) != std::string::npos) return true;
    return false;
}

/// Fails the running test with the whole report when `program` wrote one.
inline void expectNoSanitizerReport(const std::string& program, const std::string& errorOutput) {
    if (holdsSanitizerReport(errorOutput))
        ADD_FAILURE() << program << " reported a sanitizer finding:\n" << errorOutput;
}

} // namespace kelmot::test
