#include "tool/text_table.h"

#include <gtest/gtest.h>

#include <sstream>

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

TEST(FormatTextTableTest, AlignsCyrillicByColumnsNotBytes) {
    std::string table =
        FormatTextTable({"Surname", "Class", "Grade"}, {Align::Left, Align::Left, Align::Right},
                        {{"Иванов", "7А", "5"}, {"Li", "10Б", "12"}}, "> ");
    EXPECT_EQ(table,
              "> Surname  Class  Grade\n"
              "> Иванов   7А         5\n"
              "> Li       10Б       12\n");
}

TEST(FormatTextTableTest, NothingTrailsAShortLastCell) {
    std::string table =
        FormatTextTable({"a", "bb"}, {Align::Left, Align::Left}, {{"long", "x"}, {"", ""}});
    EXPECT_EQ(table,
              "a     bb\n"
              "long  x\n"
              "\n");
}

// The first rows set the widths; a wider row after them is written as it comes, pushing the
// rest of its own row right, and nothing is held back any more.
TEST(TextTableWriterTest, WidthsComeFromTheHeldRows) {
    std::ostringstream out;
    TextTableWriter table({"a", "b"}, {Align::Left, Align::Right}, out, 2);
    table.AddRow({"xx", "1"});
    EXPECT_EQ(out.str(), "");
    table.AddRow({"y", "22"});
    EXPECT_EQ(out.str(), "a    b\nxx   1\ny   22\n");
    table.AddRow({"wider", "3"});
    table.Finish();
    EXPECT_EQ(out.str(), "a    b\nxx   1\ny   22\nwider   3\n");
}

TEST(TextTableWriterTest, HeldBytesAlsoEndTheWait) {
    std::ostringstream out;
    TextTableWriter table({"a"}, {Align::Left}, out, 100, 4);
    table.AddRow({"abcd"});
    EXPECT_EQ(out.str(), "a\nabcd\n");
}

TEST(TextTableWriterTest, FewRowsAreWrittenAtTheEndAsAWholeTable) {
    std::ostringstream out;
    TextTableWriter table({"a", "b"}, {Align::Left, Align::Left}, out);
    table.AddRow({"long", "x"});
    table.AddRow({"", ""});
    EXPECT_EQ(out.str(), "");
    table.Finish();
    EXPECT_EQ(out.str(),
              FormatTextTable({"a", "b"}, {Align::Left, Align::Left}, {{"long", "x"}, {"", ""}}));
}

TEST(TextTableWriterTest, AnEmptyTableIsItsHeader) {
    std::ostringstream out;
    TextTableWriter table({"a", "b"}, {Align::Left, Align::Left}, out);
    table.Finish();
    EXPECT_EQ(out.str(), "a  b\n");
}

}  // namespace
}  // namespace radix::tool
