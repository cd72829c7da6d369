/*
 * Drives a whole run of a work without a window: a work file is written to a temporary folder,
 * StartRun loads it, NextTask gives tasks and SubmitAnswer counts answers until the end writes a
 * report. A recording view collects the calls a window would get, and scripted random numbers fix
 * the tasks. The tests follow the shared WorkRun through its states, from tasks by kind to the end
 * of work and a pending restart, and check when a report is written, to which file, and what
 * remains after a failed load or report.
 */
#include "core/run/work_run.h"

#include <gtest/gtest.h>

#include "core/run/run_report.h"
#include "recording_view.h"
#include "scripted_random.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::JoinLines;
using testing::ReadBytes;
using testing::RecordingView;
using testing::ScriptedRandom;
using testing::TempDir;
using Calls = std::vector<std::string>;

// Every maximum 0, so that every expected answer is "0".
struct WorkFile {
    // Kinds left out of the braces get count 0: {2, 0, 3} sets the first three and gives no tasks
    // of the others.
    std::array<std::int32_t, kTaskKindCount> counts{};
    std::array<std::int32_t, kGradeThresholdCount> thresholds{};
    std::string resultFileName;
};

// Must keep the line order of the work file reader: count and maximum for each kind, then the
// thresholds, then the result file name.
std::string WorkFileBytes(const WorkFile& work) {
    std::vector<std::string> lines;
    for (std::int32_t count : work.counts) {
        lines.push_back(std::to_string(count));
        lines.push_back("0");
    }
    for (std::int32_t threshold : work.thresholds) {
        lines.push_back(std::to_string(threshold));
    }
    lines.push_back(work.resultFileName);
    return JoinLines(lines);
}

// Divides the file size by the size of a report for an empty run. This holds only while a report
// has the same length whatever names and numbers it contains; the division would hide a partial
// block.
size_t BlockCount(const std::string& resultFile) {
    std::string bytes = ReadBytes(resultFile);
    return bytes.size() / FormatResultReport(WorkRun{}, StudentInfo{}).size();
}

class WorkRunTest : public ::testing::Test {
protected:
    std::string MakeWork(const std::string& name, std::array<std::int32_t, kTaskKindCount> counts,
                         std::array<std::int32_t, kGradeThresholdCount> thresholds,
                         std::string resultFileName = "") {
        // An empty name stands for the default result file, so a work without a result file name
        // cannot be made through this helper.
        WorkFile work{counts, thresholds, resultFileName.empty() ? ResultFile() : resultFileName};
        std::string path = dir.File(name);
        testing::WriteBytes(path, WorkFileBytes(work));
        return path;
    }
    std::string ResultFile() const { return dir.File("result.dat"); }
    std::string ResultBytes() const { return ReadBytes(ResultFile()); }

    // Starts a run the way the window does: StartRun, then NextTask whatever the result.
    bool Start(const std::string& path) {
        // StartRun can throw ResultReportError while reporting the run being left; NextTask is
        // then not reached.
        bool loaded = StartRun(run, services, HostPath(path));
        NextTask(run, services);
        return loaded;
    }
    // Also used to restart: once a run has ended, the next submission begins a new one and its
    // text is not counted.
    void Answer(const std::string& text) { SubmitAnswer(run, services, text); }

    TempDir dir;
    WorkRun run;
    RecordingView view;
    ScriptedRandom random;
    StudentInfo student{"Ivanov", "Ivan", "7A"};
    // Declared last because it is built from the members above. The lambda reads student at each
    // call, so a test can change the student after the run has started.
    WorkRunServices services{view, random, [this] { return student; }};
};

// Thresholds are tried in order for grades 5, 4, 3 and 2, and grade 1 remains if none is reached.
// They need not descend: with {3, 10, 1, 0}, 2 correct answers miss 3 and 10 but reach 1, which
// gives grade 3.
TEST(GradeForTest, FirstThresholdReachedWins) {
    struct Case {
        std::array<std::int32_t, 4> thresholds;
        std::int32_t correct;
        int grade;
    } cases[] = {
        {{5, 4, 3, 2}, 7, 5},
        {{5, 4, 3, 2}, 5, 5},
        {{5, 4, 3, 2}, 4, 4},
        {{5, 4, 3, 2}, 3, 3},
        {{5, 4, 3, 2}, 2, 2},
        {{5, 4, 3, 2}, 1, 1},
        {{5, 4, 3, 2}, 0, 1},
        {{0, 0, 0, 0}, 0, 5},
        {{0, 0, 0, 0}, 9, 5},
        {{3, 10, 1, 0}, 5, 5},
        {{3, 10, 1, 0}, 2, 3},
        {{-1, 0, 0, 0}, 0, 5},
        {{9, 8, 7, 6}, -1, 1},
        {{INT32_MIN, 0, 0, 0}, INT32_MIN, 5},
        {{INT32_MAX, INT32_MAX, 1, 1}, 0, 1},
    };
    for (const Case& c : cases) {
        WorkDefinition definition;
        definition.gradeThreshold = c.thresholds;
        EXPECT_EQ(GradeFor(definition, c.correct), c.grade)
            << c.correct << " against " << c.thresholds[0] << "," << c.thresholds[1] << ","
            << c.thresholds[2] << "," << c.thresholds[3];
    }
}

TEST_F(WorkRunTest, GivesTheCountOfEachKindInOrderThenEnds) {
    std::string work = MakeWork("a.exm", {2, 0, 3}, {5, 4, 3, 2});
    ASSERT_TRUE(Start(work));
    // Take hands over the calls recorded so far and empties the list, so each comparison sees just
    // the calls since the last one. ResetAnswerField comes once while the current kind still has
    // tasks, and twice when the run moves past a used-up kind or ends.
    EXPECT_EQ(view.Take(), (Calls{"SetSubmitCaption Ввод", "HideSecondOperand", "ShowCounts 0 0",
                                  "ShowGrade ", "ShowTask 1 0", "ResetAnswerField"}));
    EXPECT_EQ(run.workFileName, work);
    EXPECT_TRUE(run.workLoaded);

    Answer("0");
    EXPECT_EQ(view.Take(), (Calls{"ShowCounts 1 1", "ShowTask 1 0", "ResetAnswerField"}));
    // The last task of kind 1: kind 2 has none, so the next task is of kind 3.
    Answer("1");
    EXPECT_EQ(view.Take(),
              (Calls{"ShowCounts 2 1", "ShowTask 3 0", "ResetAnswerField", "ResetAnswerField"}));
    Answer("0");
    Answer("0");
    view.Take();
    EXPECT_EQ(run.currentKind, 3);
    EXPECT_EQ(run.answeredCount, 4);
    EXPECT_TRUE(ResultBytes().empty());

    // Of five answers only the "1" was wrong. 4 correct misses the threshold 5 and reaches 4, so
    // the grade is 4.
    Answer("0");
    EXPECT_EQ(view.Take(), (Calls{"ShowCounts 5 4", "SetSubmitCaption Еще раз", "ShowGrade 4",
                                  "ResetAnswerField", "ResetAnswerField"}));
    EXPECT_EQ(run.currentKind, kRestartPending);
    EXPECT_EQ(run.answeredCount, 0);
    EXPECT_EQ(run.correctCount, 0);

    // The counters are already back to 0 here, while the report was written before that. The copy
    // gets 5 and 4 again to rebuild the expected bytes.
    WorkRun finished = run;
    finished.answeredCount = 5;
    finished.correctCount = 4;
    EXPECT_EQ(ResultBytes(), FormatResultReport(finished, student));
}

TEST_F(WorkRunTest, RestartGivesFreshTasksAndWritesNothing) {
    std::string work = MakeWork("a.exm", {0, 1}, {1, 1, 1, 1});
    Start(work);
    Answer("0");
    EXPECT_EQ(BlockCount(ResultFile()), 1u);
    view.Take();

    // This submission only restarts the run: the counters stay 0 and no second block appears until
    // the next real answer ends the work.
    Answer("whatever the field holds");
    EXPECT_EQ(view.Take(),
              (Calls{"SetSubmitCaption Ввод", "HideSecondOperand", "ShowCounts 0 0", "ShowGrade ",
                     "ShowTask 2 0", "ResetAnswerField", "ResetAnswerField"}));
    EXPECT_EQ(run.answeredCount, 0);
    EXPECT_EQ(BlockCount(ResultFile()), 1u);
    Answer("0");
    EXPECT_EQ(BlockCount(ResultFile()), 2u);
}

TEST_F(WorkRunTest, WorkWithoutTasksEndsAtOnceAndReportsZero) {
    std::string work = MakeWork("empty.exm", {}, {3, 2, 1, 0});
    // No kind has a task, so the first NextTask goes straight to the end. 0 correct misses 3, 2
    // and 1 and reaches the last threshold, 0, hence grade 2. The report is written even though
    // nothing was answered.
    ASSERT_TRUE(Start(work));
    EXPECT_EQ(view.Take(), (Calls{"SetSubmitCaption Ввод", "HideSecondOperand", "ShowCounts 0 0",
                                  "ShowGrade ", "SetSubmitCaption Еще раз", "ShowGrade 2",
                                  "ResetAnswerField", "ResetAnswerField"}));
    EXPECT_EQ(BlockCount(ResultFile()), 1u);
    EXPECT_NE(ResultBytes().find(" 0 "), std::string::npos);
}

TEST_F(WorkRunTest, NegativeCountsGiveNoTasks) {
    std::string work = MakeWork("neg.exm", {-1, -3, 2, 0, -2, 1}, {0, 0, 0, 0});
    Start(work);
    std::vector<int> kinds;
    // Relies on kEndOfWork and kRestartPending both lying above kTaskKindCount.
    while (run.currentKind <= kTaskKindCount) {
        kinds.push_back(static_cast<int>(view.lastTask.kind));
        Answer("0");
    }
    EXPECT_EQ(kinds, (std::vector<int>{3, 3, 6}));
    EXPECT_EQ(BlockCount(ResultFile()), 1u);
}

TEST_F(WorkRunTest, AnswersCountOnlyWhenExactlyEqual) {
    struct Case {
        const char* answer;
        bool correct;
    } cases[] = {{"FF", true},   {"ff", false}, {"0FF", false}, {" FF", false},
                 {"FF ", false}, {"", false},   {"255", false}};
    // 100 tasks, so that a single answer does not end the work and reset the counters checked
    // below.
    std::string work = MakeWork("hex.exm", {0, 0, 0, 0, 0, 100}, {0, 0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        WorkRun fresh;
        // Drops the answer of the previous case; otherwise Start would see an unreported run and
        // write a report for it.
        run = fresh;
        random = ScriptedRandom{255, 255};
        Start(work);
        ASSERT_EQ(run.expectedAnswer, "FF");
        Answer(c.answer);
        EXPECT_EQ(run.answeredCount, 1);
        EXPECT_EQ(run.correctCount, c.correct ? 1 : 0);
    }
}

TEST_F(WorkRunTest, ChoosingAnotherWorkReportsTheOldOneToItsOwnResultFile) {
    std::string first = MakeWork("first.exm", {3}, {0, 0, 0, 0}, dir.File("first.dat"));
    std::string second = MakeWork("second.exm", {0, 2}, {0, 0, 0, 0}, dir.File("second.dat"));
    Start(first);
    Answer("0");
    view.Take();

    // The old run is reported before the new definition replaces it, because the result file name
    // comes from the old definition.
    ASSERT_TRUE(Start(second));
    EXPECT_EQ(BlockCount(dir.File("first.dat")), 1u);
    EXPECT_NE(ReadBytes(dir.File("first.dat")).find(first), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("second.dat")));
    EXPECT_EQ(run.workFileName, second);
    EXPECT_EQ(view.lastTask.kind, TaskKind::DecToBin);

    // No answers since: choosing again writes nothing.
    ASSERT_TRUE(Start(first));
    EXPECT_FALSE(std::filesystem::exists(dir.File("second.dat")));
}

TEST_F(WorkRunTest, FailedLoadKeepsTheWorkInForceAndStartsItAgain) {
    std::string work = MakeWork("a.exm", {2, 1}, {1, 1, 1, 1});
    std::string broken = dir.File("broken.exm");
    testing::WriteBytes(broken, "not a work file");
    Start(work);
    Answer("0");
    Answer("0");
    ASSERT_EQ(run.currentKind, 2);
    WorkDefinition before = run.definition;

    EXPECT_FALSE(Start(broken));
    // The report on the run being left is written although the new file then fails to load. The
    // old work starts again from kind 1, so the two answers already reported are not counted
    // twice.
    EXPECT_EQ(BlockCount(ResultFile()), 1u);
    EXPECT_EQ(run.definition, before);
    EXPECT_EQ(run.workFileName, work);
    EXPECT_TRUE(run.workLoaded);
    EXPECT_EQ(run.currentKind, 1);
    EXPECT_EQ(run.answeredCount, 0);
    EXPECT_EQ(view.lastTask.kind, TaskKind::BinToDec);
}

TEST_F(WorkRunTest, FailedLoadWithNothingLoadedEndsAtOnceAndWritesNothing) {
    EXPECT_FALSE(Start(dir.File("missing.exm")));
    Calls calls = view.Take();
    // Grade 5 appears because 0 correct answers already reach the first threshold of the
    // definition a new run holds. workLoaded is false, and so no report is written.
    EXPECT_EQ(calls, (Calls{"SetSubmitCaption Ввод", "HideSecondOperand", "ShowCounts 0 0",
                            "ShowGrade ", "SetSubmitCaption Еще раз", "ShowGrade 5",
                            "ResetAnswerField", "ResetAnswerField"}));
    EXPECT_FALSE(run.workLoaded);
    EXPECT_TRUE(run.workFileName.empty());
    EXPECT_EQ(run.currentKind, kRestartPending);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(WorkRunTest, StudentInfoIsReadWhenTheReportIsWritten) {
    std::string work = MakeWork("a.exm", {1}, {0, 0, 0, 0});
    Start(work);
    student = {"Петров", "Пётр", "8Б"};
    // Pointers, because a list of strings would hold copies and the conversion would not reach
    // student.
    for (std::string* text : {&student.surname, &student.firstName, &student.classGroup}) {
        *text = testing::Cp(*text);
    }
    Answer("0");
    EXPECT_NE(ResultBytes().find(testing::Cp("Фамилия: Петров ")), std::string::npos);
    EXPECT_NE(ResultBytes().find(testing::Cp("Имя: Пётр ")), std::string::npos);
}

TEST_F(WorkRunTest, FailingReportAtTheEndKeepsCountersAndEndsAgainOnTheNextAnswer) {
    // A folder as the result file makes writing the report fail.
    std::string work = MakeWork("a.exm", {1}, {0, 0, 0, 0}, dir.path().string());
    Start(work);
    view.Take();
    EXPECT_THROW(Answer("0"), ResultReportError);
    // The exception leaves before the counters are cleared and the answer field is reset, so the
    // run stays at kEndOfWork with its numbers intact.
    EXPECT_EQ(view.Take(), (Calls{"ShowCounts 1 1", "SetSubmitCaption Еще раз", "ShowGrade 5"}));
    EXPECT_EQ(run.currentKind, kEndOfWork);
    EXPECT_EQ(run.answeredCount, 1);
    EXPECT_EQ(run.correctCount, 1);

    // The next answer is counted against the last task and the end is tried again.
    EXPECT_THROW(Answer("1"), ResultReportError);
    EXPECT_EQ(run.answeredCount, 2);
    EXPECT_EQ(run.correctCount, 1);
    EXPECT_EQ(run.currentKind, kEndOfWork);
}

TEST_F(WorkRunTest, FailingReportWhenChoosingAnotherWorkChangesNothing) {
    std::string work = MakeWork("a.exm", {3}, {0, 0, 0, 0}, dir.File("no/such/folder.dat"));
    std::string other = MakeWork("b.exm", {0, 5}, {0, 0, 0, 0});
    Start(work);
    Answer("0");
    WorkRun before = run;
    view.Take();

    try {
        // Called directly instead of through Start, so that the empty call list below shows
        // StartRun itself touched nothing before it threw.
        StartRun(run, services, HostPath(other));
        FAIL() << "no failure reported";
    } catch (const ResultReportError& error) {
        std::string message = Cp1251ToUtf8(error.what());
        EXPECT_NE(message.find("no/such/folder.dat"), std::string::npos) << message;
        EXPECT_NE(message.find("нет такого файла или папки"), std::string::npos) << message;
    }
    EXPECT_TRUE(view.Take().empty());
    EXPECT_EQ(run.answeredCount, before.answeredCount);
    EXPECT_EQ(run.definition, before.definition);
    EXPECT_EQ(run.workFileName, work);
}

// Leaving reports a run once, however often the student cancels the exit question.
TEST_F(WorkRunTest, UnreportedAnswersAreThoseSinceTheRunsLastReport) {
    Start(MakeWork("work.exm", {5}, {1, 1, 1, 1}));
    EXPECT_FALSE(HasUnreportedAnswers(run));
    Answer("0");
    Answer("0");
    EXPECT_TRUE(HasUnreportedAnswers(run));
    // Marking keeps the counters: the two answers before it and the three after it add up to the 5
    // tasks, so the work ends at the fifth answer.
    MarkRunReported(run);
    EXPECT_FALSE(HasUnreportedAnswers(run));
    Answer("1");
    EXPECT_TRUE(HasUnreportedAnswers(run));
    Answer("0");
    Answer("0");  // the end of the work writes its report
    EXPECT_FALSE(HasUnreportedAnswers(run));
    Answer("");  // a new run
    Answer("0");
    EXPECT_TRUE(HasUnreportedAnswers(run));
    Start(MakeWork("other.exm", {5}, {1, 1, 1, 1}));  // the run left is reported
    EXPECT_FALSE(HasUnreportedAnswers(run));
}

}  // namespace
}  // namespace radix
