#include "work_summary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "core/cp1251.h"
#include "core/posix_file.h"
#include "core/work_file.h"
#include "core/work_run.h"
#include "text_table.h"

namespace radix::tool {
namespace {

constexpr std::array<std::string_view, kTaskKindCount> kKindNames = {
    "binary to decimal",    "decimal to binary",       "octal to decimal",
    "decimal to octal",     "hexadecimal to decimal",  "decimal to hexadecimal",
    "binary addition",      "binary subtraction",      "binary multiplication",
    "octal addition",       "octal subtraction",       "octal multiplication",
    "hexadecimal addition", "hexadecimal subtraction", "hexadecimal multiplication",
};

}  // namespace

std::string_view KindName(TaskKind kind) {
    return kKindNames[static_cast<std::size_t>(KindIndex(kind))];
}

std::int64_t TotalTaskCount(const WorkDefinition& definition) {
    std::int64_t total = 0;
    for (std::int32_t count : definition.taskCount) {
        total += std::max<std::int32_t>(count, 0);
    }
    return total;
}

int LargestReachableGrade(const WorkDefinition& definition) {
    // More correct answers never lower the grade, so the best is the one for all tasks right.
    // Past the largest 32-bit count every threshold is passed, so the count can be capped.
    std::int64_t best = std::min<std::int64_t>(TotalTaskCount(definition),
                                               std::numeric_limits<std::int32_t>::max());
    return GradeFor(definition, static_cast<std::int32_t>(best));
}

std::string DescribeProblem(const WorkFileProblem& problem) {
    const std::string line = "line " + std::to_string(problem.line);
    switch (problem.kind) {
        case WorkFileProblemKind::None:
            return "valid";
        case WorkFileProblemKind::CannotOpen:
            return "cannot open: " + SystemErrorText(problem.systemError);
        case WorkFileProblemKind::CannotRead:
            return "cannot read: " + SystemErrorText(problem.systemError);
        case WorkFileProblemKind::FileEnds:
            return "file ends at " + line;
        case WorkFileProblemKind::NotANumber:
            return line + ": not a number";
        case WorkFileProblemKind::OutOfRange:
            return line + ": out of range";
        case WorkFileProblemKind::NotARegularFile:
            return "not a regular file";
        case WorkFileProblemKind::ResultNameTooLong:
            return line + ": result file name too long";
    }
    return line + ": rejected";
}

std::string DescribeWork(const WorkDefinition& definition) {
    std::vector<std::vector<std::string>> kinds;
    for (int number = 1; number <= kTaskKindCount; ++number) {
        auto index = static_cast<std::size_t>(number - 1);
        kinds.push_back({std::to_string(number),
                         std::string(KindName(static_cast<TaskKind>(number))),
                         std::to_string(definition.taskCount[index]),
                         std::to_string(definition.maxValue[index])});
    }
    std::string text =
        FormatTextTable({"#", "kind", "count", "bound"},
                        {Align::Right, Align::Left, Align::Right, Align::Right}, kinds, "  ");
    text += "  fewest correct answers:";
    for (int grade = 5; grade >= 2; --grade) {
        text += (grade == 5 ? " grade " : ", grade ") + std::to_string(grade) + ": " +
                std::to_string(definition.gradeThreshold[static_cast<std::size_t>(5 - grade)]);
    }
    text += "\n  result file: \"" + Cp1251ToUtf8(definition.resultFileName) + "\"";
    if (definition.resultFileName.empty()) {
        // The program refuses to write a report under an empty name.
        text += " (empty: no report can be written)";
    }
    text += "\n  tasks in all: " + std::to_string(TotalTaskCount(definition)) + "\n";
    text +=
        "  largest grade reachable: " + std::to_string(LargestReachableGrade(definition)) + "\n";
    return text;
}

WorkFileCheck CheckWorkFileNamed(const std::string& osName) {
    return CheckWorkFile(HostPath(osName));
}

}  // namespace radix::tool
