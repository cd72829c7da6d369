#include "tool/result_table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "../core/test_support.h"

namespace radix::tool {
namespace {

using radix::testing::Cp;

ResultRecord Record(const std::string& surname, std::int32_t correct, int grade) {
    return {{Cp(surname), Cp("Анна"), Cp("7А")}, "w.exm", 10, correct, grade, 1};
}

// The first reports set the widths; a wider one after them is written as it comes, pushing
// the rest of its own row right, and nothing is held back any more.
TEST(ResultTableTest, WidthsComeFromTheHeldReports) {
    std::ostringstream out;
    ResultTable table(out, 2);
    table.Add(ViewOf(Record("Ли", 10, 5)));
    EXPECT_EQ(out.str(), "");
    table.Add(ViewOf(Record("Ким", 7, 4)));
    const std::string firstRows =
        "Фамилия  Имя   Класс  Файл работы  Ответов  Верных  Оценка\n"
        "Ли       Анна  7А     w.exm             10      10       5\n"
        "Ким      Анна  7А     w.exm             10       7       4\n";
    EXPECT_EQ(out.str(), firstRows);
    table.Add(ViewOf(Record("Александрова", 3, 2)));
    table.Finish();
    EXPECT_EQ(out.str(),
              firstRows + "Александрова  Анна  7А     w.exm             10       3       2\n");
}

TEST(ResultTableTest, HeldBytesAlsoEndTheWait) {
    std::ostringstream out;
    ResultTable table(out, 100, 20);  // the texts of one report are 13 bytes
    table.Add(ViewOf(Record("Ли", 10, 5)));
    EXPECT_EQ(out.str(), "");
    table.Add(ViewOf(Record("Ким", 7, 4)));
    EXPECT_NE(out.str(), "");
}

TEST(ResultTableTest, NoReportsGiveTheHeaderAlone) {
    std::ostringstream out;
    ResultTable table(out);
    table.Finish();
    EXPECT_EQ(out.str(), "Фамилия  Имя  Класс  Файл работы  Ответов  Верных  Оценка\n");
}

// An escape takes four columns, and the columns still line up.
TEST(ResultTableTest, EscapedControlsAreCountedAsTheyShow) {
    std::ostringstream out;
    ResultTable table(out);
    table.Add(ViewOf(Record("\x1B", 1, 1)));
    table.Add(ViewOf(Record("Ли", 2, 1)));
    table.Finish();
    EXPECT_EQ(out.str(),
              "Фамилия  Имя   Класс  Файл работы  Ответов  Верных  Оценка\n"
              "\\x1B     Анна  7А     w.exm             10       1       1\n"
              "Ли       Анна  7А     w.exm             10       2       1\n");
}

}  // namespace
}  // namespace radix::tool
