// The CSV export's writer: RFC 4180 quoting, and a file replaced whole or not at all.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fleet/CsvFile.h"
#include "support/TempDir.h"

using namespace kelmot;
using namespace kelmot::test;

TEST(CsvFileTest, FieldsAreQuotedOnlyWhenTheyHoldACommaAQuoteOrALineBreak) {
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"", ""},
        {"00:90:E8:00:00:01", "00:90:E8:00:00:01"},
        {"a b;c'd", "a b;c'd"},
        {"eth0,1", "\"eth0,1\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field, CsvFile::field(c.text)) << c.text;
}

TEST(CsvFileTest, ACellASpreadsheetWouldRunAsAFormulaIsKeptAsText) {
    // Values come from gateways and search answers: whatever starts like a formula is
    // prefixed with "'", numbers stay numbers, and the prefix goes inside the quotes.
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"=SUM(A1)", "'=SUM(A1)"},
        {"=1+2", "'=1+2"},
        {"+3", "+3"},
        {"-5", "-5"},
        {"-1.5", "-1.5"},
        {"+0.25", "+0.25"},
        {"42", "42"},
        {"-1+2", "'-1+2"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-", "'-"},
        {"+", "'+"},
        {"-5.", "'-5."},
        {"-.5", "'-.5"},
        {"--5", "'--5"},
        {"-5e3", "'-5e3"},
        {"- 5", "'- 5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"@", "'@"},
        {"\t=1+2", "'\t=1+2"},
        {"\t5", "'\t5"},
        {"\r=1+2", "\"'\r=1+2\""},
        {"=HYPERLINK(\"http://x\",\"a\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\""},
        {"=a,b", "\"'=a,b\""},
        {"a=b", "a=b"},
        {" =1+2", " =1+2"},
        {"eth0-1", "eth0-1"},
        {"00:90:E8:00:00:01", "00:90:E8:00:00:01"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field, CsvFile::field(c.text)) << c.text;
    EXPECT_EQ("'=1+2,-5\r\n", CsvFile::render({{"=1+2", "-5"}}));
}

TEST(CsvFileTest, RowsEndInCrLfAndKeepEmptyFields) {
    EXPECT_EQ("Model,MAC\r\nDA7110,\r\n,\"a,b\"\r\n",
              CsvFile::render({{"Model", "MAC"}, {"DA7110", ""}, {"", "a,b"}}));
    EXPECT_EQ("", CsvFile::render({}));
}

TEST(CsvFileTest, WriteReplacesTheFileWholeAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.write("devices.csv", "old contents that are longer\n");
    std::string error;
    ASSERT_TRUE(CsvFile::write(path, {{"a", "b,c"}}, error)) << error;
    EXPECT_EQ("a,\"b,c\"\r\n", TempDir::read(path));
    EXPECT_EQ(1u, dir.fileCount());
#ifndef _WIN32
    // Windows files carry no such mode bits; what others may read is the folder's matter.
    struct stat info {};
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 0777u) << "an export is for others to read";
#endif
}

TEST(CsvFileTest, AFailedWriteSaysWhyAndKeepsTheOldFile) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(CsvFile::write(dir.path("missing/devices.csv"), {{"a"}}, error));
    EXPECT_EQ("No such file or directory", error);

    // A directory where the file should go: the rename is refused, the temporary removed.
    const std::string taken = dir.path("taken.csv");
    std::filesystem::create_directory(taken);
    std::filesystem::create_directory(taken + "/inside");
    error.clear();
    EXPECT_FALSE(CsvFile::write(taken, {{"a"}}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(taken + "/inside"));
    EXPECT_EQ(1u, dir.fileCount());
}
