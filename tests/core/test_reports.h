// The one builder of the runs and report blocks that tests write: a student, a work with its
// result file and counts, given only where a test cares.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/report/student_info.h"
#include "core/run/run_report.h"
#include "core/run/work_run.h"
#include "core/text/cp1251.h"

namespace radix::testing {

/// A report as tests make it. Texts are UTF-8 and go into the block in Windows-1251; set the
/// fields a test is about, e.g. `TestReport{.surname = "Ли", .correct = 9}.Block()`.
struct TestReport {
    std::string surname = "Петрова";
    std::string firstName = "Анна";
    std::string classGroup = "7Б";
    std::string workFile = "/share/7a/test1.exm";
    /// As the work file names it, in Windows-1251.
    std::string resultFile = "result.dat";
    std::int32_t answered = 10;
    std::int32_t correct = 7;
    /// The least correct answers for the grades 5, 4, 3 and 2.
    std::array<std::int32_t, 4> gradeThresholds = {8, 6, 4, 2};

    WorkRun Run() const {
        WorkRun run;
        run.workLoaded = true;
        run.workFileName = Utf8ToCp1251(workFile);
        run.definition.resultFileName = resultFile;
        for (size_t i = 0; i < gradeThresholds.size(); ++i) {
            run.definition.gradeThreshold[i] = gradeThresholds[i];
        }
        run.answeredCount = answered;
        run.correctCount = correct;
        return run;
    }

    StudentInfo Student() const {
        return {Utf8ToCp1251(surname), Utf8ToCp1251(firstName), Utf8ToCp1251(classGroup)};
    }

    /// The 12 lines the run's report has.
    std::string Block() const { return FormatResultReport(Run(), Student()); }
};

}  // namespace radix::testing
