// `radix-tool variant`: the tasks of a paper variant at the terminal, and its exit statuses.
#include <gtest/gtest.h>

#include <sstream>

#include "../core/test_support.h"
#include "core/text/cp1251.h"
#include "core/work/paper_variant.h"
#include "core/work/worked_solution.h"
#include "tool/commands.h"

namespace radix::tool {
namespace {

using radix::testing::TempDir;
using radix::testing::WriteBytes;

// Runs radix-tool variant through RunTool on work files written to a temporary folder, and checks
// the printed tasks, the messages and the exit status. The fixture keeps the same work in memory
// and on disk, so the lines the command prints from the file can be compared with the tasks
// MakeVariant gives for the definition. The remaining tests separate a work without tasks, a file
// that cannot be used and a wrong command line by status and stream.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunCommand(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunTool(args, out, err);
    return {status, out.str(), err.str()};
}

// Lines 1 to 34 of a work file, then the result file.
std::string WorkFile(const std::vector<int>& numbers) {
    // The caller has to pass all 34 numbers, as the count is not checked here: fewer would move
    // the result name up to a line where a number belongs.
    std::string bytes;
    for (int number : numbers) {
        bytes += std::to_string(number) + "\r\n";
    }
    return bytes + "result.dat\r\n";
}

// The copy gives NumberOfLine an object that is not const and leaves the caller's untouched. Lines
// are counted from 0 here.
std::vector<int> Numbers(const WorkDefinition& work) {
    WorkDefinition copy = work;
    std::vector<int> numbers;
    for (int line = 0; line < kWorkFileNumberLineCount; ++line) {
        numbers.push_back(NumberOfLine(copy, line));
    }
    return numbers;
}

// A separator at the very end adds no empty part, so "a\nb\n" gives two lines, while an empty
// field in the middle is kept. Empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

class VariantCommandTest : public ::testing::Test {
protected:
    // One task of each kind and a second OctSub make the 16 lines the first test expects. The file
    // is written last, so it agrees with `work_`; a later change to `work_` would not reach it.
    VariantCommandTest() {
        work_ = DefaultWorkDefinition();
        work_.taskCount.fill(1);
        work_.maxValue.fill(300);
        work_.taskCount[KindIndex(TaskKind::OctSub)] = 2;
        WriteBytes(dir_.File("work.exm"), WorkFile(Numbers(work_)));
    }
    TempDir dir_;
    WorkDefinition work_;
};

TEST_F(VariantCommandTest, PrintsEveryTaskOfTheVariantWithItsAnswer) {
    const Outcome outcome = RunCommand({"variant", dir_.File("work.exm"), "12"});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.err, "");
    // Made from the definition in memory with the number given on the command line, so a mistake
    // in reading the file would show as a difference.
    const std::vector<Task> tasks = MakeVariant(work_, 12);
    const std::vector<std::string> lines = Split(outcome.out, '\n');
    // Has to stop the test when it fails, because the loop uses the line's index to reach into the
    // tasks.
    ASSERT_EQ(lines.size(), tasks.size());
    ASSERT_EQ(lines.size(), 16u);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const Task& task = tasks[i];
        const std::vector<std::string> fields = Split(lines[i], '\t');
        // Tasks are numbered from 1, then come the kind's number, the instruction, the operands
        // and the answer. Two operands share one field with a space between them.
        ASSERT_EQ(fields.size(), 5u);
        EXPECT_EQ(fields[0], std::to_string(i + 1));
        EXPECT_EQ(fields[1], std::to_string(static_cast<int>(task.kind)));
        EXPECT_EQ(fields[2], Cp1251ToUtf8(task.instruction));
        EXPECT_EQ(fields[3], task.hasSecondOperand ? task.firstOperand + " " + task.secondOperand
                                                   : task.firstOperand);
        // The answer the program accepts, which the worked solution reaches as well.
        EXPECT_EQ(fields[4], task.expectedAnswer);
        EXPECT_EQ(SolveTask(task).steps.back().result, fields[4]);
    }
    // The loop compares the output with the library's own text; this pins one instruction to fixed
    // wording.
    EXPECT_EQ(Split(lines[0], '\t')[2],
              "Переведите число в двоичной системе счисления в десятичную систему счисления.");
    // Another variant, other numbers; the same one again, the same text.
    EXPECT_NE(RunCommand({"variant", dir_.File("work.exm"), "13"}).out, outcome.out);
    EXPECT_EQ(RunCommand({"variant", dir_.File("work.exm"), "12"}).out, outcome.out);
}

TEST_F(VariantCommandTest, AWorkWithoutTasksSaysSo) {
    // All task counts are zero, which is a valid work: the command succeeds, prints nothing to
    // standard output and gives its remark on the error stream.
    WriteBytes(dir_.File("empty.exm"), WorkFile(std::vector<int>(34, 0)));
    const Outcome outcome = RunCommand({"variant", dir_.File("empty.exm"), "1"});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, dir_.File("empty.exm") + ": в работе нет заданий\n");
}

TEST_F(VariantCommandTest, ABadWorkFileIsRejectedWithItsReason) {
    WriteBytes(dir_.File("bad.exm"), "3\r\nmany\r\n");
    std::vector<int> huge(34, 0);
    // Still fits in an int, so the file is refused for its number of tasks and not for a line that
    // cannot be read.
    huge[0] = 2000000000;
    WriteBytes(dir_.File("huge.exm"), WorkFile(huge));
    struct Case {
        const char* name;
        std::string file;
        // Only the beginning of the reason, since the text after it for a missing file is left
        // open.
        std::string reason;
    } cases[] = {
        {"NotANumber", dir_.File("bad.exm"), ": отвергнут: строка 2: не число\n"},
        {"Missing", dir_.File("none.exm"), ": отвергнут: "},
        {"TooManyTasks", dir_.File("huge.exm"),
         ": в работе больше 14985 заданий, такой вариант не печатается\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunCommand({"variant", c.file, "1"});
        EXPECT_EQ(outcome.status, kExitProblemsFound);
        EXPECT_EQ(outcome.out, "");
        // Searching backwards from position 0 finds a match only at the very start, so this means
        // "begins with".
        EXPECT_EQ(outcome.err.rfind(c.file + c.reason, 0), 0u) << outcome.err;
    }
}

TEST_F(VariantCommandTest, WrongUsageExitsWithTwo) {
    const std::string work = dir_.File("work.exm");
    // The work file exists and is good, so the arguments alone can be at fault: one missing, one
    // too many, an unknown option, or a variant number that is empty, below 1, too large or
    // followed by a letter.
    const std::vector<std::string> cases[] = {
        {"variant"},
        {"variant", work},
        {"variant", work, "0"},
        {"variant", work, "-3"},
        {"variant", work, "1000000"},
        {"variant", work, "7x"},
        {"variant", work, ""},
        {"variant", work, "1", "2"},
        {"variant", "--pdf", work, "1"},
    };
    for (const std::vector<std::string>& args : cases) {
        // The first cases have no third argument to show.
        SCOPED_TRACE(args.size() > 2 ? args[2] : "");
        const Outcome outcome = RunCommand(args);
        EXPECT_EQ(outcome.status, kExitUsage);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find("Подробнее: radix-tool variant --help"), std::string::npos);
    }
    const Outcome help = RunCommand({"variant", "--help"});
    EXPECT_EQ(help.status, kExitSuccess);
    EXPECT_EQ(help.out.rfind("Использование: radix-tool variant ФАЙЛ N\n", 0), 0u);
    EXPECT_NE(RunCommand({"--help"}).out.find("  variant ФАЙЛ N "), std::string::npos);
}

}  // namespace
}  // namespace radix::tool
