#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/work/task_kind.h"

namespace radix {

inline constexpr int kGradeThresholdCount = 4;
inline constexpr int kWorkFileLineCount = 35;
/// Lines 1 to 34 hold numbers; line 35 the result file name.
inline constexpr int kWorkFileNumberLineCount = kWorkFileLineCount - 1;

/// The settings of one test work. Numbers are held as they came, without any range check.
struct WorkDefinition {
    std::array<std::int32_t, kTaskKindCount> taskCount{};
    std::array<std::int32_t, kTaskKindCount> maxValue{};
    /// The fewest correct answers for the grades 5, 4, 3 and 2, in this order.
    std::array<std::int32_t, kGradeThresholdCount> gradeThreshold{};
    /// Windows-1251 text; any length, may be empty.
    std::string resultFileName;

    friend bool operator==(const WorkDefinition&, const WorkDefinition&) = default;
};

/// The result file a new work names.
inline constexpr const char* kDefaultResultFileName = "result.dat";

/// The number held by number line `index` (0 to 33) of a work file: the count and the bound
/// of each kind in turn, then the four thresholds.
std::int32_t& NumberOfLine(WorkDefinition& definition, int index);

/// The work a teacher starts from: every number 0 and the default result file.
WorkDefinition DefaultWorkDefinition();

}  // namespace radix
