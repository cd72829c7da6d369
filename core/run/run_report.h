// The report of a work run: its block, and its saving to the work's result file.
#pragma once

#include <string>

#include "core/report/result_append.h"
#include "core/report/student_info.h"
#include "core/run/work_run.h"

namespace radix {

/// The 12 lines of the report of `run`, each ended by CR LF.
std::string FormatResultReport(const WorkRun& run, const StudentInfo& student);

/// Appends the report of `run` to the result file of its work. Writes nothing while no work
/// has been loaded. The block is on disk when the call returns; throws ResultReportError.
SavedReport WriteResultReport(const WorkRun& run, const StudentInfo& student);

}  // namespace radix
