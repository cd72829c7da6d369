#include <gtest/gtest.h>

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
              "Surname  First name           Class  Work file         Answered  Correct  Grade\n"
              "Иванов   Пётр                 7А     /уроки/дроби.exm        10       10      5\n"
              "Ли       Анна \"Аня\", младшая  7Б     /уроки/дроби.exm        10        6      3\n"
              "Орлова   Ольга                10А    /уроки/дроби.exm        10        2      1\n"
              "\n"
              "runs: 3\n"
              "grade 5: 1\n"
              "grade 4: 0\n"
              "grade 3: 1\n"
              "grade 2: 0\n"
              "grade 1: 1\n");
}

TEST_F(ResultsCommandTest, CsvIsUtf8WithAHeaderAndQuotedFields) {
    Outcome outcome = RunInProcess({"results", "--csv", first, second});
    EXPECT_EQ(outcome.status, kExitSuccess);
    EXPECT_EQ(outcome.out,
              "Surname,First name,Class,Work file,Answered,Correct,Grade\r\n"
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
    EXPECT_EQ(outcome.err, missing + ": cannot read: нет такого файла или папки\n" + damaged +
                               ": line 1: строка вне блока отчёта; line 1 skipped\n");
    EXPECT_EQ(outcome.out,
              "Surname,First name,Class,Work file,Answered,Correct,Grade\r\n"
              "Орлова,Ольга,10А,/уроки/дроби.exm,10,2,1\r\n"
              "Иванов,Пётр,7А,/уроки/дроби.exm,10,10,5\r\n"
              "Ли,\"Анна \"\"Аня\"\", младшая\",7Б,/уроки/дроби.exm,10,6,3\r\n");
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
    EXPECT_TRUE(outcome.out.starts_with(rejected + ": rejected: file ends at line 11\n\n" + valid +
                                        ": valid work file\n   #  kind"))
        << outcome.out;
    EXPECT_TRUE(outcome.out.ends_with("  tasks in all: 4\n  largest grade reachable: 5\n"))
        << outcome.out;
}

}  // namespace
}  // namespace radix::tool
