#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "../core/test_support.h"
#include "core/result_report.h"
#include "tool/commands.h"

namespace radix::tool {
namespace {

using radix::testing::Cp;
using radix::testing::TempDir;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunInProcess(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = RunTool(args, out, err);
    return {status, out.str(), err.str()};
}

// Appends a report of `correct` right answers out of 10 (grades from 9, 7, 5 and 3).
void Report(const std::string& resultFile, const StudentInfo& student, int correct) {
    WorkRun run;
    run.workLoaded = true;
    run.workFileName = Cp("/уроки/дроби.exm");
    run.definition.resultFileName = resultFile;
    run.definition.gradeThreshold = {9, 7, 5, 3};
    run.answeredCount = 10;
    run.correctCount = correct;
    WriteResultReport(run, student);
}

class ResultsCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        Report(first, {Cp("Иванов"), Cp("Пётр"), Cp("7А")}, 10);
        Report(first, {Cp("Ли"), Cp("Анна \"Аня\", младшая"), Cp("7Б")}, 6);
        Report(second, {Cp("Орлова"), Cp("Ольга"), Cp("10А")}, 2);
    }

    TempDir dir;
    std::string first = dir.File("7a.dat");
    std::string second = dir.File("10a.dat");
};

TEST_F(ResultsCommandTest, TableLinesUpCyrillicAndCountsTheGrades) {
    Outcome outcome = RunInProcess({"results", first, second});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out,
              "Фамилия  Имя                  Класс  Файл работы       Ответов  Верных  Оценка\n"
              "Иванов   Пётр                 7А     /уроки/дроби.exm       10      10       5\n"
              "Ли       Анна \"Аня\", младшая  7Б     /уроки/дроби.exm       10       6       3\n"
              "Орлова   Ольга                10А    /уроки/дроби.exm       10       2       1\n"
              "\n"
              "отчётов: 3\n"
              "оценка 5: 1\n"
              "оценка 4: 0\n"
              "оценка 3: 1\n"
              "оценка 2: 0\n"
              "оценка 1: 1\n");
}

TEST_F(ResultsCommandTest, CsvIsUtf8WithAHeaderAndQuotedFields) {
    Outcome outcome = RunInProcess({"results", "--csv", first, second});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out,
              "Фамилия,Имя,Класс,Файл работы,Ответов,Верных,Оценка\r\n"
              "Иванов,Пётр,7А,/уроки/дроби.exm,10,10,5\r\n"
              "Ли,\"Анна \"\"Аня\"\", младшая\",7Б,/уроки/дроби.exm,10,6,3\r\n"
              "Орлова,Ольга,10А,/уроки/дроби.exm,10,2,1\r\n");
}

TEST_F(ResultsCommandTest, UnreadableAndDamagedFilesAreNamedAndTheRestIsListed) {
    std::string damaged = dir.File("damaged.dat");
    radix::testing::WriteBytes(damaged, "stray line\r\n" + radix::testing::ReadBytes(second));
    std::string missing = dir.File("missing.dat");
    Outcome outcome = RunInProcess({"results", "--csv", missing, damaged, first});
    EXPECT_EQ(outcome.status, kExitProblemsFound);
    EXPECT_EQ(outcome.err, missing + ": не удалось прочитать: нет такого файла или папки\n" +
                               damaged +
                               ": строка 1: строка вне блока отчёта; пропущена строка 1\n");
    EXPECT_EQ(outcome.out,
              "Фамилия,Имя,Класс,Файл работы,Ответов,Верных,Оценка\r\n"
              "Орлова,Ольга,10А,/уроки/дроби.exm,10,2,1\r\n"
              "Иванов,Пётр,7А,/уроки/дроби.exm,10,10,5\r\n"
              "Ли,\"Анна \"\"Аня\"\", младшая\",7Б,/уроки/дроби.exm,10,6,3\r\n");
}

// Values are typed by students: in the table they cannot drive the terminal, in a CSV they
// cannot become formulas.
// Escaped in the CSV too, which may go to a terminal now or be printed on one later.
TEST(ResultsUntrustedTextTest, ControlsEscapedInTheTableAndTheCsvFormulasGuarded) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    Report(file, {"\x1B]0;owned\x07\x1B[2J", "=1+1", "-7\x7F"}, 10);
    Outcome table = RunInProcess({"results", file});
    EXPECT_EQ(table.status, kExitSuccess);
    EXPECT_NE(table.out.find("\\x1B]0;owned\\x07\\x1B[2J  =1+1  -7\\x7F"), std::string::npos)
        << table.out;
    EXPECT_EQ(table.out.find('\x1B'), std::string::npos);
    EXPECT_EQ(table.out.find('\x7F'), std::string::npos);

    Outcome csv = RunInProcess({"results", "--csv", file});
    EXPECT_EQ(csv.out,
              "Фамилия,Имя,Класс,Файл работы,Ответов,Верных,Оценка\r\n"
              "\\x1B]0;owned\\x07\\x1B[2J,'=1+1,'-7\\x7F,/уроки/дроби.exm,10,10,5\r\n");
}

// A FIFO put in a result file's place is refused at once, whether a writer holds it open or
// not, and the refusal is an exit status of 1, for the table and the CSV alike.
TEST(ResultsRefusalTest, FifoIsRefusedAtOnceWithStatusOne) {
    TempDir dir;
    const std::string fifo = dir.File("r.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (bool withWriter : {false, true}) {
        // Open both ways, this test is a writer that neither writes nor ends.
        const int writer = withWriter ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
        for (const char* form : {"", "--csv"}) {
            SCOPED_TRACE(::testing::Message() << withWriter << form);
            std::vector<std::string> args = {"results", fifo};
            if (*form != '\0') {
                args.insert(args.begin() + 1, form);
            }
            Outcome outcome = RunInProcess(args);
            EXPECT_EQ(outcome.status, kExitProblemsFound);
            EXPECT_NE(outcome.err.find(fifo + ": не удалось прочитать: "), std::string::npos)
                << outcome.err;
        }
        if (writer >= 0) {
            ::close(writer);
        }
    }
}

TEST(ResultsCsvTest, ExcelFormHasAByteOrderMarkAndSemicolons) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    Report(file, {Cp("Ли"), Cp("Анна; Мария"), Cp("7,Б")}, 6);
    Outcome outcome = RunInProcess({"results", "--csv=excel", file});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out,
              "\xEF\xBB\xBF"
              "Фамилия;Имя;Класс;Файл работы;Ответов;Верных;Оценка\r\n"
              "Ли;\"Анна; Мария\";7,Б;/уроки/дроби.exm;10;6;3\r\n");
}

// A file of nothing but damage names its first stretches and counts the rest in one line.
TEST(ResultsDamageTest, ManyDamagedStretchesAreCountedNotEachNamed) {
    TempDir dir;
    const std::string file = dir.File("r.dat");
    std::string border = ReportLayout().border + "\r\n";
    std::string text;
    for (int line = 0; line < 250; ++line) {
        text += border;
    }
    radix::testing::WriteBytes(file, text);
    Outcome outcome = RunInProcess({"results", file});
    EXPECT_EQ(outcome.status, kExitProblemsFound);
    std::size_t lines =
        static_cast<std::size_t>(std::count(outcome.err.begin(), outcome.err.end(), '\n'));
    EXPECT_EQ(lines, 101u) << outcome.err;
    // Each border but the last opens a block its neighbour breaks; the last is passed over.
    EXPECT_TRUE(outcome.err.starts_with(file + ": строка 2: ожидалась пустая строка рамки; "
                                               "пропущена строка 1\n"))
        << outcome.err;
    EXPECT_TRUE(
        outcome.err.ends_with(file + ": и ещё повреждённых мест: 149, пропущено строк: 150\n"))
        << outcome.err;
    EXPECT_TRUE(
        outcome.out.ends_with("отчётов: 0\nоценка 5: 0\nоценка 4: 0\nоценка 3: 0\n"
                              "оценка 2: 0\nоценка 1: 0\n"));
}

TEST(CheckCommandTest, EachFileIsListedInTurn) {
    TempDir dir;
    std::string valid = dir.File("valid.exm");
    std::string rejected = dir.File("rejected.exm");
    std::string lines;
    for (int line = 1; line <= 34; ++line) {
        lines += (line == 1 ? "4" : "0") + std::string("\r\n");
    }
    radix::testing::WriteBytes(valid, lines + "r.dat\r\n");
    radix::testing::WriteBytes(rejected, lines.substr(0, 30));
    Outcome outcome = RunInProcess({"check", rejected, valid});
    EXPECT_EQ(outcome.status, kExitProblemsFound);
    EXPECT_TRUE(outcome.out.starts_with(rejected + ": отвергнут: файл кончается на строке 11\n\n" +
                                        valid + ": правильный файл работы\n   №  вид задания"))
        << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("  заданий всего: 4\n  лучшая достижимая оценка: 5\n"))
        << outcome.out;
}

}  // namespace
}  // namespace radix::tool
