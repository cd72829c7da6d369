#include "core/run/task_record.h"

#include <gtest/gtest.h>

#include "recording_view.h"
#include "scripted_random.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::RecordingView;
using testing::ScriptedRandom;
using testing::TempDir;

// A real run whose view keeps the record, as the student window has it.
class TaskRecordTest : public ::testing::Test {
protected:
    // The example work (three tasks of kind 1, five of kind 7), with `firstCount` tasks of
    // kind 1.
    std::string MakeWork(int firstCount = 3) {
        std::vector<std::string> lines = testing::ExampleWorkLines();
        lines[0] = std::to_string(firstCount);
        lines.back() = dir.File("result.dat");
        std::string path = dir.File("work.exm");
        testing::WriteBytes(path, testing::JoinLines(lines));
        return path;
    }
    void Start(const std::string& path) {
        ASSERT_TRUE(StartRun(run, services, HostPath(path)));
        NextTask(run, services);
    }
    // As the window takes an answer: the text noted, then submitted.
    void Answer(const std::string& text) {
        RecordTyped(record, text);
        SubmitAnswer(run, services, text);
    }
    void AnswerRight() { Answer(view.lastTask.expectedAnswer); }
    // As a cancelled file choice or a declined restart does: the next task, no answer.
    void Skip() { NextTask(run, services); }

    std::vector<TaskOutcome> Outcomes() const {
        std::vector<TaskOutcome> outcomes;
        for (const RecordedTask& task : record.tasks) {
            outcomes.push_back(task.outcome);
        }
        return outcomes;
    }

    TempDir dir;
    WorkRun run;
    RecordingView view;
    TaskRecord record;
    TaskRecordingView recorder{view, record};
    ScriptedRandom random;
    WorkRunServices services{recorder, random, [] { return StudentInfo{}; }};
};

using enum TaskOutcome;

TEST_F(TaskRecordTest, KeepsEachTaskItsAnswerAndHowItCounted) {
    Start(MakeWork());
    AnswerRight();
    Answer("1");  // wrong
    Skip();       // the third task of kind 1 replaced without an answer
    const Task firstSum = view.lastTask;
    AnswerRight();  // the first of kind 7
    Answer("");     // the empty answer counts, as wrong
    for (int i = 0; i < 3; ++i) {
        AnswerRight();
    }
    ASSERT_EQ(run.currentKind, kRestartPending);

    ASSERT_EQ(record.tasks.size(), 8u);
    EXPECT_EQ(Outcomes(), (std::vector{Right, Wrong, NoAnswer, Right, Wrong, Right, Right, Right}));
    EXPECT_EQ(record.tasks[0].answer, "255");
    EXPECT_EQ(record.tasks[1].answer, "1");
    EXPECT_EQ(record.tasks[2].answer, "");
    EXPECT_EQ(record.tasks[3].task, firstSum);
    EXPECT_EQ(record.tasks[3].task.kind, TaskKind::BinAdd);
    for (size_t i = 0; i < record.tasks.size(); ++i) {
        EXPECT_EQ(record.tasks[i].number, static_cast<std::int64_t>(i + 1));
    }
    // The run zeroes its counters at the end; the record keeps what the window showed.
    EXPECT_EQ(run.answeredCount, 0);
    EXPECT_EQ(record.answered, 7);
    EXPECT_EQ(record.correct, 5);
    EXPECT_EQ(record.tasksGiven, 8);
}

TEST_F(TaskRecordTest, ALastTaskLeftWithoutAnAnswerEndsAsNoAnswer) {
    Start(MakeWork(1));
    AnswerRight();
    for (int i = 0; i < 4; ++i) {
        Answer("0");
    }
    Skip();  // the last task replaced: the work ends with it unanswered
    ASSERT_EQ(run.currentKind, kRestartPending);
    EXPECT_EQ(Outcomes(), (std::vector{Right, Wrong, Wrong, Wrong, Wrong, NoAnswer}));
    EXPECT_EQ(record.answered, 5);
    EXPECT_EQ(record.correct, 1);
}

TEST_F(TaskRecordTest, StartsAgainWithTheRunAndWithAnotherWork) {
    const std::string work = MakeWork(1);
    Start(work);
    for (int i = 0; i < 6; ++i) {
        AnswerRight();
    }
    ASSERT_EQ(record.tasks.size(), 6u);
    // After the end nothing is shown, so the record stays for the review.
    Skip();
    EXPECT_EQ(record.tasks.size(), 6u);

    Answer("anything");  // restarts the finished run
    ASSERT_EQ(record.tasks.size(), 1u);
    EXPECT_EQ(record.tasks[0].number, 1);
    EXPECT_EQ(record.tasks[0].outcome, Pending);
    EXPECT_EQ(record.answered, 0);

    AnswerRight();
    Start(work);  // another work, here the same one chosen again
    ASSERT_EQ(record.tasks.size(), 1u);
    EXPECT_EQ(record.tasksGiven, 1);
    EXPECT_EQ(record.answered, 0);
}

TEST_F(TaskRecordTest, KeepsTheLastThousandTasksOfALongWork) {
    Start(MakeWork(1500));
    for (int i = 0; i < 1500; ++i) {
        Answer(i % 2 == 0 ? view.lastTask.expectedAnswer : "x");
    }
    // The first task of kind 7 is on screen now.
    ASSERT_EQ(record.tasks.size(), kTaskRecordLimit);
    EXPECT_EQ(record.tasks.front().number, 502);
    EXPECT_EQ(record.tasks.front().outcome, Wrong);  // the 502nd answer
    EXPECT_EQ(record.tasks[1].outcome, Right);
    EXPECT_EQ(record.tasks[kTaskRecordLimit - 2].number, 1500);
    EXPECT_EQ(record.tasks.back().task.kind, TaskKind::BinAdd);
    EXPECT_EQ(record.tasks.back().outcome, Pending);
    EXPECT_EQ(record.tasksGiven, 1501);
    EXPECT_EQ(record.answered, 1500);
    EXPECT_EQ(record.correct, 750);
}

// The view passes everything on to the window unchanged.
TEST_F(TaskRecordTest, TheWindowSeesWhatTheRunShows) {
    Start(MakeWork(1));
    EXPECT_EQ(view.Take(), (std::vector<std::string>{"SetSubmitCaption Ввод", "HideSecondOperand",
                                                     "ShowCounts 0 0", "ShowGrade ",
                                                     "ShowTask 1 11111111", "ResetAnswerField"}));
}

}  // namespace
}  // namespace radix
