// The record of a run's tasks for the review after the work: each task given, the answer typed
// and how it counted. Kept from what the run shows the student window; the run knows nothing
// of it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/run/work_run.h"
#include "core/work/task_generator.h"

namespace radix {

/// How a recorded task ended.
enum class TaskOutcome {
    Pending,   ///< on screen, not answered yet
    Right,     ///< answered, and the run counted it as correct
    Wrong,     ///< answered, and the run counted it as not correct
    NoAnswer,  ///< replaced without an answer, or left on screen at the end of the work
};

struct RecordedTask {
    std::int64_t number = 0;  ///< place in the run, from 1
    Task task;
    std::string answer;  ///< as typed, Windows-1251
    TaskOutcome outcome = TaskOutcome::Pending;
};

/// The tasks of a run, the last `kTaskRecordLimit` of them, and the run's counts as the
/// statistics box last showed them.
struct TaskRecord {
    std::deque<RecordedTask> tasks;
    std::int64_t tasksGiven = 0;  ///< in the run, those that fell out of the record included
    std::int32_t answered = 0;
    std::int32_t correct = 0;
    std::string typed;  ///< the answer being submitted
};

inline constexpr size_t kTaskRecordLimit = 1000;

/// Forgets every task and count, as the run starts again.
void ClearTaskRecord(TaskRecord& record);

/// A task shown; one still pending on screen was replaced without an answer.
void RecordTaskShown(TaskRecord& record, const Task& task);

/// The text that is about to be submitted as the answer.
void RecordTyped(TaskRecord& record, const std::string& answer);

/// The counts the run shows. A count one higher than before took the typed answer for the
/// task pending on screen, as right when the correct count grew with it. Counts of 0 mean
/// the run was reset, and the record starts again.
void RecordCounts(TaskRecord& record, std::int32_t answered, std::int32_t correct);

/// The work has ended: a task still pending was never answered.
void RecordEndOfWork(TaskRecord& record);

/// Passes what the run shows on to the window and keeps the record of it on the way.
class TaskRecordingView final : public WorkRunView {
public:
    TaskRecordingView(WorkRunView& window, TaskRecord& record) : window_(window), record_(record) {}

    void ShowTask(const Task& task) override;
    void ShowCounts(std::int32_t answered, std::int32_t correct) override;
    void ShowGrade(const std::string& text) override { window_.ShowGrade(text); }
    void SetSubmitCaption(const std::string& caption) override;
    void HideSecondOperand() override { window_.HideSecondOperand(); }
    void ResetAnswerField() override { window_.ResetAnswerField(); }

private:
    WorkRunView& window_;
    TaskRecord& record_;
};

}  // namespace radix
