// A finding in a program that a test starts fails that test, even when the program's exit
// status is the one the test expects; a clean run passes. Only in the sanitizer build.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"

using namespace kelmot::e2e;

namespace {

void runProbe(const std::string& fault) {
    std::string out;
    std::string err;
    runToEnd({KELMOT_SANITIZER_PROBE, fault}, out, err);
}

} // namespace

TEST(SanitizerReport, AFindingInAStartedProgramFailsTheTest) {
    for (const char* fault : {"heap-overflow", "leak", "signed-overflow"}) {
        SCOPED_TRACE(fault);
        EXPECT_NONFATAL_FAILURE(runProbe(fault), "reported a sanitizer finding");
    }
}

TEST(SanitizerReport, ACleanRunPasses) {
    std::string out, err;
    EXPECT_EQ(0, runToEnd({KELMOT_SANITIZER_PROBE}, out, err));
    EXPECT_EQ("", err);
}
