// Reading the gateway's system status text into the fields of the status window.
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/SystemStatusText.h"

using namespace kelmot;
using Field = SystemStatusText::Field;

namespace {

std::string valueOr(const SystemStatusText::Values& values, Field field, const char* none) {
    // Each field is an optional value. The marker stands in for a field the text never set.
    return values[field].value_or(none);
}

} // namespace

TEST(SystemStatusTextTest, ReadsShownKeysLineByLine) {
    struct Case {
        const char* name;
        std::string text;
        Field field;
        // Together the cases fix these rules. Keys are case-sensitive, and a value is cut to 50
        // characters. An over-long key or an empty value is skipped and keeps an earlier value. A
        // bare CR ends a line, the first bar splits key from value, and reading stops at the first
        // zero byte (hence the explicit length 17).
        const char* expected; // "-" for no value
    } cases[] = {
        {"crlf lines", "UPTIME|12345\r\nPROCS|42", Field::Uptime, "12345"},
        {"second line", "UPTIME|12345\r\nPROCS|42", Field::Processes, "42"},
        {"blanks kept", "LOADS|0.15 0.10 0.05\n", Field::Loads, "0.15 0.10 0.05"},
        {"value cut to 50", "U_VERSION|" + std::string(60, 'v'), Field::UserVersion,
         "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv"},
        {"lower-case key", "uptime|1", Field::Uptime, "-"},
        {"unshown key", "S_FREE|1", Field::FreeRam, "-"},
        {"empty value repeats nothing", "UPTIME|99\nPROCS|\n", Field::Processes, "-"},
        {"key too long skipped", "R_TOTAL|9\nR_TOTALXXXXXXXXXXXXXX|1", Field::TotalRam, "9"},
        {"empty value skipped", "PROCS|7\nPROCS|\n", Field::Processes, "7"},
        {"no bar", "K_VERSION 2.6\n", Field::KernelVersion, "-"},
        {"empty key", "|UPTIME\n", Field::Uptime, "-"},
        {"bar in value", "K_VERSION|2.6|x", Field::KernelVersion, "2.6|x"},
        {"last one wins", "UPTIME|1\rUPTIME|2\r", Field::Uptime, "2"},
        {"stops at zero byte", std::string("PROCS|1\n\0PROCS|2", 17), Field::Processes, "1"},
        {"empty lines", "\r\n\r\n\nR_TOTAL|64\r\n\r\n", Field::TotalRam, "64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reads its own text, so one case's values never leak into another.
        EXPECT_EQ(c.expected, valueOr(SystemStatusText::read(c.text), c.field, "-"));
    }
}

TEST(SystemStatusTextTest, AWholeAnswerFillsEveryShownField) {
    // Keys such as R_SHARED, S_TOTAL and MEM_UNIT are present but feed no shown field.
    const std::string text = "UPTIME|3600\nPROCS|31\nLOADS|0.00 0.01 0.05\nR_TOTAL|62000\n"
                             "R_FREE|41000\nR_SHARED|0\nR_BUFFER|1200\nS_TOTAL|0\nS_FREE|0\n"
                             "HI_TOTAL|0\nHI_FREE|0\nMEM_UNIT|1024\nU_VERSION|3.1.4\n"
                             "K_VERSION|3.0.2\n";
    auto values = SystemStatusText::read(text);
    // One value for each shown field in field order: FreeRam takes R_FREE's 41000, while S_FREE is
    // not read.
    const char* expected[] = {"3600", "31", "0.00 0.01 0.05", "62000", "41000", "3.1.4", "3.0.2"};
    for (std::size_t f = 0; f < SystemStatusText::FieldCount; ++f) {
        SCOPED_TRACE(SystemStatusText::keyOf(static_cast<Field>(f)));
        EXPECT_EQ(expected[f], valueOr(values, static_cast<Field>(f), "-"));
    }
}
