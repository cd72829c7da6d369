/*
 * Checks how a work file is validated, how its problems are put into words, and how a work is
 * totalled and described. The file cases start from the example work's lines, damage or shorten
 * them, write the bytes to a temporary folder and pass the path through CheckWorkFileNamed and
 * DescribeProblem. The totals cases skip files and build a WorkDefinition directly, so that counts
 * and thresholds can take values at the edges of 32 bits. One exhaustive test compares
 * LargestReachableGrade with the best result of GradeFor, which ties the two calculations
 * together. Expected texts are compared whole, so a change of wording or column width fails here.
 */
#include "tool/work_summary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "../core/test_support.h"
#include "core/run/work_run.h"

namespace radix::tool {
namespace {

using radix::testing::Cp;
using radix::testing::JoinLines;
using radix::testing::TempDir;
using radix::testing::WriteBytes;

// The largest count a definition can hold. Adding 1 to it is the smallest step that needs a 64-bit
// total.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

std::string WithLine(int lineNumber, const std::string& text) {
    std::vector<std::string> lines = testing::ExampleWorkLines();
    lines[static_cast<size_t>(lineNumber - 1)] = text;
    return JoinLines(lines);
}

std::string FirstLines(size_t count) {
    std::vector<std::string> lines = testing::ExampleWorkLines();
    lines.resize(count);
    return JoinLines(lines);
}

TEST(CheckWorkFileNamedTest, RejectedFilesGiveTheFirstProblemAndItsLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"LetterInACount", WithLine(12, "1O"), "строка 12: не число"},
        {"BoundPast32Bits", WithLine(3, "4294967296"), "строка 3: число вне допустимых пределов"},
        {"NineteenLines", FirstLines(19), "файл кончается на строке 20"},
        {"EmptyFile", "", "файл кончается на строке 1"},
        {"EmptyThreshold", WithLine(33, ""), "строка 33: не число"},
        {"FirstOfTwoProblems", WithLine(5, "x") + "junk", "строка 5: не число"},
    };
    // One folder serves all cases because each file is named after its case. A repeated case name
    // would overwrite the earlier file.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.File(std::string(c.name) + ".exm");
        WriteBytes(path, c.bytes);
        WorkFileCheck check = CheckWorkFileNamed(path);
        EXPECT_FALSE(check.valid());
        EXPECT_EQ(DescribeProblem(check.problem), c.reason);
    }
}

// These paths fail before a line is read, so the reason carries no line number. The accented name
// must give the same reason as the plain one, not a conversion error.
TEST(CheckWorkFileNamedTest, UnopenableFilesGiveTheSystemReason) {
    TempDir dir;
    // The folder has a work file's extension, so that the extension alone cannot make it pass for
    // a file.
    std::filesystem::create_directory(dir.File("folder.exm"));
    struct Case {
        const char* name;
        std::string path;
        std::string reason;
    } cases[] = {
        {"Missing", dir.File("missing.exm"), "не удаётся открыть: нет такого файла или папки"},
        {"MissingOutsideWindows1251", dir.File("missing-é.exm"),
         "не удаётся открыть: нет такого файла или папки"},
        {"Folder", dir.File("folder.exm"), "не удаётся открыть: это папка, а не файл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescribeProblem(CheckWorkFileNamed(c.path).problem), c.reason);
    }
}

// The problem is built by hand because a real input/output error is hard to provoke. The line
// number 35 must not appear in the text, since a read error is described by its system code.
TEST(DescribeProblemTest, ReadErrorGivesTheSystemReason) {
    EXPECT_EQ(DescribeProblem({WorkFileProblemKind::CannotRead, 35, EIO}),
              "не удаётся прочитать: ошибка ввода-вывода");
}

// The core converts names from Windows-1251; a name it cannot hold must still reach the file
// it names, not a file whose name has "?" in its place.
TEST(CheckWorkFileNamedTest, ReadsTheFileNamedWhateverBytesTheNameHolds) {
    const char* names[] = {
        "plain.exm", "Урок 1.exm",
        "leçon-é.exm",     // UTF-8 outside Windows-1251
        "\xff\xfe-1.exm",  // not UTF-8 at all
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        std::string path = dir.File(name);
        WriteBytes(path, WithLine(1, "9"));
        // Passing the name through Windows-1251 and back gives the path that a lossy conversion
        // would open. For "plain.exm" and the Cyrillic name the result is the same name, so no
        // second file is written.
        std::string lookalike = dir.File(Cp1251ToUtf8(Utf8ToCp1251(name)));
        // The decoy holds 4 and the real file 9 in the first count. Opening the wrong file
        // therefore gives a valid work with the wrong number, which the last check catches.
        // Without this guard the decoy would overwrite the real file.
        if (lookalike != path) {
            WriteBytes(lookalike, WithLine(1, "4"));
        }
        WorkFileCheck check = CheckWorkFileNamed(path);
        ASSERT_TRUE(check.valid()) << DescribeProblem(check.problem);
        EXPECT_EQ(check.definition.taskCount[0], 9);
    }
}

// The counts fill the first kinds and the rest keep the definition's defaults. The list must not
// be longer than kTaskKindCount, because the copy does not check the room. Thresholds go from
// grade 5 down to grade 2.
WorkDefinition WithTasks(std::vector<std::int32_t> counts,
                         std::array<std::int32_t, kGradeThresholdCount> thresholds) {
    WorkDefinition definition;
    std::copy(counts.begin(), counts.end(), definition.taskCount.begin());
    definition.gradeThreshold = thresholds;
    return definition;
}

// Grades are tried from 5 down against the total. With 3 + 5 = 8 tasks, a threshold of 8 gives 5,
// while 9 is out of reach and the 6 below it gives 4. Thresholds out of order follow the same
// rule: with 4 tasks, 10 fails and 3 passes, so the grade is 4. If none passes, the grade is 1.
TEST(WorkTotalsTest, TasksInAllAndTheLargestGradeReachable) {
    struct Case {
        const char* name;
        WorkDefinition definition;
        std::int64_t total;
        int largestGrade;
    } cases[] = {
        {"AllRightEarnsFive", WithTasks({3, 0, 0, 0, 0, 0, 5}, {8, 6, 4, 2}), 8, 5},
        {"FiveNeedsMoreThanTheTasks", WithTasks({3, 0, 0, 0, 0, 0, 5}, {9, 6, 4, 2}), 8, 4},
        {"NothingReachable", WithTasks({3}, {9, 8, 7, 4}), 3, 1},
        {"NegativeCountsGiveNoTasks", WithTasks({-5, 4}, {5, 4, 3, 2}), 4, 4},
        {"ThresholdsOutOfOrder", WithTasks({4}, {10, 3, 5, 0}), 4, 4},
        {"NoTasksPassOnlyZeroThresholds", WithTasks({}, {1, 1, 0, 0}), 0, 3},
        {"NoTasksNoZeroThreshold", WithTasks({}, {1, 1, 1, 1}), 0, 1},
        {"NegativeThresholdNeedsNothing", WithTasks({}, {-1, 0, 0, 0}), 0, 5},
        {"TotalPast32Bits", WithTasks({kInt32Max, 1}, {kInt32Max, 0, 0, 0}),
         std::int64_t{kInt32Max} + 1, 5},
        {"EveryCountLargest",
         WithTasks(std::vector<std::int32_t>(kTaskKindCount, kInt32Max),
                   {kInt32Max, kInt32Max, kInt32Max, kInt32Max}),
         std::int64_t{kInt32Max} * kTaskKindCount, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TotalTaskCount(c.definition), c.total);
        EXPECT_EQ(LargestReachableGrade(c.definition), c.largestGrade);
    }
}

// Every small work against the grade of each possible number of correct answers.
TEST(WorkTotalsTest, LargestGradeIsTheBestOverEveryCorrectCount) {
    // The range covers a negative, zero and positive values on both sides of the total. Five
    // values in five places give 3125 works, few enough to try them all.
    const std::int32_t values[] = {-1, 0, 1, 2, 3};
    for (std::int32_t count : values) {
        for (std::int32_t t5 : values) {
            for (std::int32_t t4 : values) {
                for (std::int32_t t3 : values) {
                    for (std::int32_t t2 : values) {
                        // The fixed single task of the third kind keeps the total at 1 or more. A
                        // count of -1 adds nothing, so the totals run from 1 to 4.
                        WorkDefinition definition = WithTasks({count, 0, 1}, {t5, t4, t3, t2});
                        // Zero lies below the lowest grade, 1, so the first call of GradeFor
                        // replaces it. The loop includes both no correct answers and all of them.
                        int best = 0;
                        for (std::int32_t correct = 0; correct <= TotalTaskCount(definition);
                             ++correct) {
                            best = std::max(best, GradeFor(definition, correct));
                        }
                        // A fatal check, so that one broken rule stops at the first failing
                        // combination instead of reporting thousands.
                        ASSERT_EQ(LargestReachableGrade(definition), best)
                            << "count " << count << ", thresholds " << t5 << " " << t4 << " " << t3
                            << " " << t2;
                    }
                }
            }
        }
    }
}

// A negative count is printed as it stands but adds nothing to the total: kind 15 shows -2, while
// the total stays 3 + 5 = 8. The bound -2147483648 is the longest 32-bit number in decimal and
// must still fit its column.
TEST(DescribeWorkTest, ListsKindsThresholdsResultFileAndTotals) {
    WorkDefinition definition = WithTasks({3, 0, 0, 0, 0, 0, 5}, {8, 6, 4, 2});
    definition.maxValue[0] = 255;
    definition.maxValue[6] = 100;
    definition.taskCount[14] = -2;
    definition.maxValue[14] = -2147483648;
    definition.resultFileName = Cp("итоги 7А.dat");
    EXPECT_EQ(DescribeWork(definition),
              "   №  вид задания                        число       предел\n"
              "   1  из двоичной в десятичную               3          255\n"
              "   2  из десятичной в двоичную               0            0\n"
              "   3  из восьмеричной в десятичную           0            0\n"
              "   4  из десятичной в восьмеричную           0            0\n"
              "   5  из шестнадцатеричной в десятичную      0            0\n"
              "   6  из десятичной в шестнадцатеричную      0            0\n"
              "   7  сложение в двоичной                    5          100\n"
              "   8  вычитание в двоичной                   0            0\n"
              "   9  умножение в двоичной                   0            0\n"
              "  10  сложение в восьмеричной                0            0\n"
              "  11  вычитание в восьмеричной               0            0\n"
              "  12  умножение в восьмеричной               0            0\n"
              "  13  сложение в шестнадцатеричной           0            0\n"
              "  14  вычитание в шестнадцатеричной          0            0\n"
              "  15  умножение в шестнадцатеричной         -2  -2147483648\n"
              "  наименьшее число верных ответов: на 5: 8, на 4: 6, на 3: 4, на 2: 2\n"
              "  файл результатов: «итоги 7А.dat»\n"
              "  заданий всего: 8\n"
              "  лучшая достижимая оценка: 5\n");
}

// An empty name still gets its line, with a warning that the report cannot be written, so the
// description stays complete for a work that is otherwise usable.
TEST(DescribeWorkTest, WarnsOfAnEmptyResultFileName) {
    WorkDefinition definition = WithTasks({1}, {1, 1, 1, 1});
    EXPECT_NE(
        DescribeWork(definition).find("  файл результатов: «» (пусто: отчёт записать нельзя)\n"),
        std::string::npos);
}

}  // namespace
}  // namespace radix::tool
