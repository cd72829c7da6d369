/*
 * Pins the exact text that CSV output must have: when a field is quoted, how fields join into a
 * record, and which first characters get a guard against formulas.
 */
#include "core/text/csv.h"

#include <gtest/gtest.h>

namespace radix {
namespace {

// Only a comma, a quote, CR or LF brings the quotes here, and each inner quote is doubled, so a
// lone quote becomes four.
TEST(CsvFieldTest, QuotesOnlyWhatNeedsQuoting) {
    struct Case {
        const char* name;
        std::string text;
        std::string field;
    } cases[] = {
        {"Plain", "Иванов", "Иванов"},
        {"Empty", "", ""},
        {"BlanksStayBare", " 7 А ", " 7 А "},
        {"Comma", "Иванов, Иван", "\"Иванов, Иван\""},
        {"Quote", "Анна \"Аня\"", "\"Анна \"\"Аня\"\"\""},
        {"QuoteAlone", "\"", "\"\"\"\""},
        {"LineFeed", "7\nА", "\"7\nА\""},
        {"CarriageReturn", "7\rА", "\"7\rА\""},
        {"CommaQuoteAndLineBreak", "a,\"b\"\r\nc", "\"a,\"\"b\"\"\r\nc\""},
        {"Semicolon", "a;b", "a;b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CsvField(c.text), c.field);
    }
}

TEST(CsvRecordTest, JoinsFieldsByTheSeparatorAndEndsWithCrLf) {
    // The empty second field still takes its place, as two commas in a row, so later columns don't
    // shift.
    EXPECT_EQ(CsvRecord({"Иванов", "", "a,b", "5"}), "Иванов,,\"a,b\",5\r\n");
    // With ";" between fields a comma is plain text and a semicolon needs the quotes.
    EXPECT_EQ(CsvRecord({"a,b", "c;d", "\"", "5"}, ';'), "a,b;\"c;d\";\"\"\"\";5\r\n");
}

// What a spreadsheet would run as a formula gets a leading "'"; the rest is left alone.
TEST(GuardedCsvTextTest, FormulaStartsAreGuarded) {
    // Only the first character counts: "a=b" and " =1" stay as they are. The guard doubles no
    // quotes, as the HYPERLINK case shows; that is left to CsvField.
    struct Case {
        std::string text;
        std::string guarded;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"+7", "'+7"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "'\rx"},
        {"=HYPERLINK(\"http://x\")", "'=HYPERLINK(\"http://x\")"},
        {"", ""},
        {"Иванов", "Иванов"},
        {"a=b", "a=b"},
        {" =1", " =1"},
        {"'=1", "'=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GuardedCsvText(c.text), c.guarded);
    }
}

}  // namespace
}  // namespace radix
