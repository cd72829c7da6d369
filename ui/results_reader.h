#pragma once

#include <cstdint>
#include <string_view>

#include "core/file_failure.h"
#include "core/host_path.h"
#include "core/result_file.h"

// Reading a result file on a second thread while the window takes in what was read.
namespace radix::ui {

/// A report as the reading thread hands it over: its texts, Windows-1251, live in the batch
/// being taken in and last only for the call that gives them.
struct ReportView {
    std::string_view surname, firstName, classGroup, workFileName;
    std::int32_t answeredCount = 0;
    std::int32_t correctCount = 0;
    int grade = 0;
    std::int64_t line = 0;
};

class ReportViewVisitor {
public:
    virtual ~ReportViewVisitor() = default;
    virtual void OnReport(const ReportView&) = 0;
    virtual void OnProblem(const ResultFileProblem&) = 0;
};

/// ReadResultFile with the reading and parsing on a second thread: reports and problems reach
/// `visitor` on the calling thread in file order, a batch at a time, while the next batch is
/// read. A batch keeps its reports' texts packed in one buffer, so handing a report over
/// copies a few bytes rather than making four strings. A few batches of bounded size
/// circulate. What `visitor` throws reaches the caller once the second thread has ended.
bool ReadResultFileAlongside(const HostPath& path, ReportViewVisitor& visitor,
                             FileFailure& failure);

}  // namespace radix::ui
