#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/work/task_kind.h"
#include "core/work/work_definition.h"
#include "core/work/work_file.h"

// What `radix-tool check` says about a work file.
namespace radix::tool {

/// The Russian name of a task kind, as "из двоичной в десятичную"; UTF-8.
std::string_view KindName(TaskKind kind);

/// The tasks a run of the work gives: the counts above 0 added up (a count of 0 or less gives
/// none). Wider than a count, since fifteen large counts overflow 32 bits.
std::int64_t TotalTaskCount(const WorkDefinition& definition);

/// The best grade some number of correct answers from 0 to the tasks in all earns.
int LargestReachableGrade(const WorkDefinition& definition);

/// The first reason a work file is rejected, as "строка 12: не число"; UTF-8.
std::string DescribeProblem(const WorkFileProblem& problem);

/// The listing of a valid work: kinds, thresholds, result file, tasks in all, largest grade.
/// UTF-8, every line indented by two blanks and ended by "\n".
std::string DescribeWork(const WorkDefinition& definition);

/// Reads the work file named exactly as the operating system gave the name, whatever bytes it
/// holds; the core's reader does the reading.
WorkFileCheck CheckWorkFileNamed(const std::string& osName);

}  // namespace radix::tool
