// What `radix-tool check` says about a work file, in Russian.
#include "work_summary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "core/files/file_failure.h"
#include "core/results/result_cells.h"
#include "core/run/work_run.h"
#include "core/text/cp1251.h"
#include "core/work/work_file.h"
#include "text_table.h"

namespace radix::tool {
namespace {

// Indexed by kind number minus one, so the order must follow the numbering of TaskKind.
constexpr std::array<std::string_view, kTaskKindCount> kKindNames = {
    "из двоичной в десятичную",
    "из десятичной в двоичную",
    "из восьмеричной в десятичную",
    "из десятичной в восьмеричную",
    "из шестнадцатеричной в десятичную",
    "из десятичной в шестнадцатеричную",
    "сложение в двоичной",
    "вычитание в двоичной",
    "умножение в двоичной",
    "сложение в восьмеричной",
    "вычитание в восьмеричной",
    "умножение в восьмеричной",
    "сложение в шестнадцатеричной",
    "вычитание в шестнадцатеричной",
    "умножение в шестнадцатеричной",
};

}  // namespace

// The view points into string literals, so it stays valid after the call. The index is not
// checked: `kind` must be a real task kind.
std::string_view KindName(TaskKind kind) {
    return kKindNames[static_cast<std::size_t>(KindIndex(kind))];
}

std::int64_t TotalTaskCount(const WorkDefinition& definition) {
    std::int64_t total = 0;
    for (std::int32_t count : definition.taskCount) {
        // A negative count must not cancel the tasks of other kinds: 5, -3 and 2 give 7, not 4.
        total += std::max<std::int32_t>(count, 0);
    }
    return total;
}

int LargestReachableGrade(const WorkDefinition& definition) {
    // More correct answers never lower the grade, so the best is the one for all tasks right.
    // Past the largest 32-bit count every threshold is passed, so the count can be capped.
    std::int64_t best = std::min<std::int64_t>(TotalTaskCount(definition),
                                               std::numeric_limits<std::int32_t>::max());
    // Without the cap a total of 3000000000 would turn negative in this cast and earn a grade for
    // far too few answers.
    return GradeFor(definition, static_cast<std::int32_t>(best));
}

std::string DescribeProblem(const WorkFileProblem& problem) {
    // The window's message box gives the same words: both come from the core's one table.
    return problem.kind == WorkFileProblemKind::None ? "правильный"
                                                     : Cp1251ToUtf8(WorkFileProblemReason(problem));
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
        FormatTextTable({"№", "вид задания", "число", "предел"},
                        {Align::Right, Align::Left, Align::Right, Align::Right}, kinds, "  ");
    text += "  наименьшее число верных ответов:";
    for (int grade = 5; grade >= 2; --grade) {
        text += (grade == 5 ? " на " : ", на ") + std::to_string(grade) + ": " +
                std::to_string(definition.gradeThreshold[static_cast<std::size_t>(5 - grade)]);
    }
    // A name a work file holds may hold controls too: shown as the results table shows them.
    text += "\n  файл результатов: «";
    AppendTerminalText(definition.resultFileName, text);
    text += "»";
    if (definition.resultFileName.empty()) {
        // The program refuses to write a report under an empty name.
        text += " (пусто: отчёт записать нельзя)";
    }
    text += "\n  заданий всего: " + std::to_string(TotalTaskCount(definition)) + "\n";
    text +=
        "  лучшая достижимая оценка: " + std::to_string(LargestReachableGrade(definition)) + "\n";
    return text;
}

// The result carries the problem beside the definition; RunVariant tests valid() before it uses
// the definition.
WorkFileCheck CheckWorkFileNamed(const std::string& osName) {
    return CheckWorkFile(HostPath(osName));
}

}  // namespace radix::tool
