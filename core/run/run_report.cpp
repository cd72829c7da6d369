// A run's report from its counts and the student's data.
#include "core/run/run_report.h"

#include "core/report/report_format.h"

namespace radix {

// The run holds no grade: GradeFor works it out here, as it does for the grade shown at the end of
// the work, so both follow from the same counts.
std::string FormatResultReport(const WorkRun& run, const StudentInfo& student) {
    return FormatReport({student.surname, student.firstName, student.classGroup, run.workFileName,
                         run.answeredCount, run.correctCount,
                         GradeFor(run.definition, run.correctCount)});
}

SavedReport WriteResultReport(const WorkRun& run, const StudentInfo& student) {
    // Tested before the path is built, since the result file's name comes from the loaded
    // definition.
    if (!run.workLoaded) {
        return {};
    }
    return AppendResultBlock(HostPathFromCp1251(run.definition.resultFileName),
                             FormatResultReport(run, student));
}

}  // namespace radix
