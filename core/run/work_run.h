#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/files/host_path.h"
#include "core/report/student_info.h"
#include "core/work/random_source.h"
#include "core/work/task_generator.h"
#include "core/work/work_definition.h"

namespace radix {

/// Values of `WorkRun::currentKind` past the task kinds.
inline constexpr std::int32_t kEndOfWork = 16;
inline constexpr std::int32_t kRestartPending = 17;

/// A student's run through the loaded work.
struct WorkRun {
    WorkDefinition definition;  ///< the work in force; all zeros until a work is loaded
    /// 0 before the first run, 1 to 15 the kind being given, then kEndOfWork, kRestartPending.
    std::int32_t currentKind = 0;
    std::int32_t tasksGivenInKind = 0;  ///< the task on screen included
    std::int32_t answeredCount = 0;
    std::int32_t correctCount = 0;
    /// `answeredCount` when this run was last reported; answers only grow within a run.
    std::int32_t reportedAnsweredCount = 0;
    std::string expectedAnswer;  ///< of the task on screen
    /// Path of the work file last loaded with success, as Windows-1251 text for the report.
    std::string workFileName;
    bool workLoaded = false;
};

/// What the run asks the student window to show. Texts are Windows-1251.
class WorkRunView {
public:
    virtual ~WorkRunView() = default;

    virtual void ShowTask(const Task& task) = 0;
    virtual void ShowCounts(std::int32_t answered, std::int32_t correct) = 0;
    /// The empty text clears the grade cell.
    virtual void ShowGrade(const std::string& text) = 0;
    virtual void SetSubmitCaption(const std::string& caption) = 0;
    virtual void HideSecondOperand() = 0;
    virtual void ResetAnswerField() = 0;
};

/// What the run's operations use besides the run itself.
struct WorkRunServices {
    WorkRunView& view;
    RandomSource& random;
    /// Gives the student's data as it stands when a report is written.
    std::function<StudentInfo()> studentInfo;
    /// Writes a report of the run in place of WriteResultReport when set (the student window
    /// writes off its thread, and keeps a refused report to send it again).
    std::function<void(const WorkRun& run, const StudentInfo& student)> writeReport = {};
};

/// The caption of the answer button while tasks are given, and after the end of the work.
const std::string& SubmitCaption();
const std::string& RestartCaption();

/// The recommended grade, 1 to 5, for a number of correct answers.
int GradeFor(const WorkDefinition& definition, std::int32_t correctCount);

/// Zeroes the counters, goes back to the first kind and resets the window's statistics.
void ResetRun(WorkRun& run, WorkRunServices& services);

/// Whether the run has answers that no report of it holds yet, so that leaving reports each
/// run once however often the student cancels.
bool HasUnreportedAnswers(const WorkRun& run);

/// Notes that a report of the run as it stands has been written.
void MarkRunReported(WorkRun& run);

/// Reports the run being left if it had answers, resets the run and loads the work file at
/// `path`. Gives no task. A failed load keeps the work in force.
/// Throws ResultReportError when the report cannot be written; nothing is then reset or read.
bool StartRun(WorkRun& run, WorkRunServices& services, const HostPath& path);

/// Gives the next task, moves on to the next kind, or ends the work (writing the report).
/// Throws ResultReportError when the report cannot be written.
void NextTask(WorkRun& run, WorkRunServices& services);

/// Counts and compares the typed answer, or restarts a finished run, then gives the next task.
void SubmitAnswer(WorkRun& run, WorkRunServices& services, const std::string& answer);

}  // namespace radix
