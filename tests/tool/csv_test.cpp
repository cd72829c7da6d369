/*
 * Checks how single values become CSV fields and how fields become a record.
 */
#include "tool/csv.h"

#include <gtest/gtest.h>

namespace radix::tool {
namespace {

// Inner quotes are doubled before the whole is wrapped, so a lone quote becomes four. A semicolon
// stays bare because the separator here is the comma.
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

// The empty second field shows as two commas in a row, which keeps later columns in place.
TEST(CsvRecordTest, JoinsFieldsByCommasAndEndsWithCrLf) {
    EXPECT_EQ(CsvRecord({"Иванов", "", "a,b", "5"}), "Иванов,,\"a,b\",5\r\n");
}

}  // namespace
}  // namespace radix::tool
