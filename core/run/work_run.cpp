/*
 * Drives a run as a state machine on currentKind: the task kinds in rising order, then the end of
 * the work, then a wait for the restart. SubmitAnswer scores an answer and calls NextTask, which
 * shows a task or ends the work; when a kind is used up it calls SubmitAnswer back to move on.
 * StartRun shows no task itself, so the first one needs a later call to either.
 */
#include "core/run/work_run.h"

#include "core/run/run_report.h"
#include "core/text/cp1251.h"
#include "core/work/work_file.h"

namespace radix {
namespace {

bool IsTaskKind(std::int32_t kind) {
    return kind >= 1 && kind <= kTaskKindCount;
}

// The count of a kind; the kind 0 of a run not started counts as 0.
std::int32_t CountOf(const WorkRun& run, std::int32_t kind) {
    return IsTaskKind(kind) ? run.definition.taskCount[static_cast<size_t>(kind - 1)] : 0;
}

void WriteReport(const WorkRun& run, WorkRunServices& services) {
    if (services.writeReport) {
        services.writeReport(run, services.studentInfo());
    } else {
        WriteResultReport(run, services.studentInfo());
    }
}

void EndWork(WorkRun& run, WorkRunServices& services) {
    services.view.SetSubmitCaption(RestartCaption());
    services.view.ShowGrade(std::to_string(GradeFor(run.definition, run.correctCount)));
    WriteReport(run, services);
    // Cleared only after the grade and the report have used them; a later StartRun then finds no
    // answers and does not report this run twice. The view is not told, so it keeps the final
    // counts.
    run.answeredCount = 0;
    run.correctCount = 0;
    run.reportedAnsweredCount = 0;
    run.currentKind = kRestartPending;
}

}  // namespace

const std::string& SubmitCaption() {
    static const std::string caption = Utf8ToCp1251("Ввод");
    return caption;
}

const std::string& RestartCaption() {
    static const std::string caption = Utf8ToCp1251("Еще раз");
    return caption;
}

int GradeFor(const WorkDefinition& definition, std::int32_t correctCount) {
    int grade = 5;
    // The first threshold met decides, so their order matters: with 18, 15 and 10 in front, 16
    // correct fails 18, meets 15 and gives 4.
    for (std::int32_t threshold : definition.gradeThreshold) {
        if (correctCount >= threshold) {
            return grade;
        }
        --grade;
    }
    return 1;
}

void ResetRun(WorkRun& run, WorkRunServices& services) {
    run.answeredCount = 0;
    run.correctCount = 0;
    run.reportedAnsweredCount = 0;
    run.currentKind = 1;
    run.tasksGivenInKind = 0;
    services.view.SetSubmitCaption(SubmitCaption());
    services.view.HideSecondOperand();
    services.view.ShowCounts(0, 0);
    services.view.ShowGrade(std::string());
}

bool HasUnreportedAnswers(const WorkRun& run) {
    // MarkRunReported stores the count, so one more answer, say 8 after 7 reported, makes the run
    // unreported again.
    return run.answeredCount > 0 && run.answeredCount != run.reportedAnsweredCount;
}

void MarkRunReported(WorkRun& run) {
    run.reportedAnsweredCount = run.answeredCount;
}

bool StartRun(WorkRun& run, WorkRunServices& services, const HostPath& path) {
    // The old run is reported before ResetRun clears its counts and ReadWorkFile fills in the new
    // definition.
    if (run.answeredCount > 0) {
        WriteReport(run, services);
    }
    ResetRun(run, services);
    if (!ReadWorkFile(path, run.definition)) {
        return false;
    }
    run.currentKind = 1;
    run.tasksGivenInKind = 0;
    run.workFileName = Cp1251FromHostPath(path);
    run.workLoaded = true;
    return true;
}

void NextTask(WorkRun& run, WorkRunServices& services) {
    ++run.tasksGivenInKind;
    if (run.currentKind <= kTaskKindCount && CountOf(run, run.currentKind) < run.tasksGivenInKind) {
        ++run.currentKind;
        // Zero tells SubmitAnswer that no task is on screen, so its empty text is not scored. With
        // counts 2, 0 and 1, the call after the second task moves to kind 2, SubmitAnswer skips to
        // kind 3, and its task is shown.
        run.tasksGivenInKind = 0;
        // Passes over the kinds without tasks and comes back here for the next task.
        SubmitAnswer(run, services, std::string());
    } else if (IsTaskKind(run.currentKind)) {
        Task task = GenerateTask(static_cast<TaskKind>(run.currentKind),
                                 run.definition.maxValue[static_cast<size_t>(run.currentKind - 1)],
                                 services.random);
        run.expectedAnswer = task.expectedAnswer;
        services.view.ShowTask(task);
    } else if (run.currentKind == kEndOfWork) {
        EndWork(run, services);
    }
    services.view.ResetAnswerField();
}

void SubmitAnswer(WorkRun& run, WorkRunServices& services, const std::string& answer) {
    while (IsTaskKind(run.currentKind) && CountOf(run, run.currentKind) == 0) {
        ++run.currentKind;
    }
    // Tested before scoring, because tasksGivenInKind is still above zero after the end of the
    // work and the restart press would count as an answer.
    if (run.currentKind == kRestartPending) {
        ResetRun(run, services);
    } else if (run.tasksGivenInKind > 0) {
        ++run.answeredCount;
        if (answer == run.expectedAnswer) {
            ++run.correctCount;
        }
        services.view.ShowCounts(run.answeredCount, run.correctCount);
    }
    NextTask(run, services);
}

}  // namespace radix
