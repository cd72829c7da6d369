/*
 * Pins how wide a text counts on screen and how table cells are padded when the text is not ASCII.
 */
#include "tool/text_table.h"

#include <gtest/gtest.h>

namespace radix::tool {
namespace {

TEST(DisplayWidthTest, CountsCodePoints) {
    struct Case {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"", 0}, {"7A", 2}, {"Пётр", 4}, {"7А", 2}, {"€1", 2}, {"😀", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DisplayWidth(c.text), c.width);
    }
}

// Иванов fills 6 columns but 12 bytes in UTF-8; under the 7-wide Surname it gets one pad and the
// two-space gap, three spaces.
TEST(FormatTextTableTest, AlignsCyrillicByColumnsNotBytes) {
    std::string table =
        FormatTextTable({"Surname", "Class", "Grade"}, {Align::Left, Align::Left, Align::Right},
                        {{"Иванов", "7А", "5"}, {"Li", "10Б", "12"}}, "> ");
    EXPECT_EQ(table,
              "> Surname  Class  Grade\n"
              "> Иванов   7А         5\n"
              "> Li       10Б       12\n");
}

// Padding after the last cell would be invisible blanks, so the empty row is a bare newline.
TEST(FormatTextTableTest, NothingTrailsAShortLastCell) {
    std::string table =
        FormatTextTable({"a", "bb"}, {Align::Left, Align::Left}, {{"long", "x"}, {"", ""}});
    EXPECT_EQ(table,
              "a     bb\n"
              "long  x\n"
              "\n");
}

}  // namespace
}  // namespace radix::tool
