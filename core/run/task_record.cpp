/*
 * Builds the record from the calls a run makes on its view. Showing a task appends a pending
 * entry, and the next rise of the answered count settles it with the text last given to
 * RecordTyped, which must therefore come before the answer is submitted. Only the newest entry can
 * be pending, as showing another task closes it first.
 */
#include "core/run/task_record.h"

namespace radix {
namespace {

RecordedTask* Pending(TaskRecord& record) {
    if (record.tasks.empty() || record.tasks.back().outcome != TaskOutcome::Pending) {
        return nullptr;
    }
    return &record.tasks.back();
}

}  // namespace

void ClearTaskRecord(TaskRecord& record) {
    record = TaskRecord{};
}

void RecordTaskShown(TaskRecord& record, const Task& task) {
    RecordEndOfWork(record);
    // Numbers follow tasksGiven, not the deque's size, so task 1001 keeps its number when task 1
    // drops out.
    record.tasks.push_back({++record.tasksGiven, task, {}, TaskOutcome::Pending});
    if (record.tasks.size() > kTaskRecordLimit) {
        record.tasks.pop_front();
    }
}

void RecordTyped(TaskRecord& record, const std::string& answer) {
    record.typed = answer;
}

void RecordCounts(TaskRecord& record, std::int32_t answered, std::int32_t correct) {
    if (answered == 0 && correct == 0) {
        ClearTaskRecord(record);
        return;
    }
    RecordedTask* pending = Pending(record);
    // Compared with the counts of the call before: answered 4 to 5 with correct 3 to 4 is Right,
    // with correct still 3 Wrong.
    if (pending != nullptr && answered == record.answered + 1) {
        pending->answer = record.typed;
        pending->outcome = correct > record.correct ? TaskOutcome::Right : TaskOutcome::Wrong;
    }
    record.answered = answered;
    record.correct = correct;
}

void RecordEndOfWork(TaskRecord& record) {
    if (RecordedTask* pending = Pending(record)) {
        pending->outcome = TaskOutcome::NoAnswer;
    }
}

void TaskRecordingView::ShowTask(const Task& task) {
    RecordTaskShown(record_, task);
    window_.ShowTask(task);
}

void TaskRecordingView::ShowCounts(std::int32_t answered, std::int32_t correct) {
    RecordCounts(record_, answered, correct);
    window_.ShowCounts(answered, correct);
}

void TaskRecordingView::SetSubmitCaption(const std::string& caption) {
    if (caption == RestartCaption()) {
        RecordEndOfWork(record_);
    }
    window_.SetSubmitCaption(caption);
}

}  // namespace radix
