/*
 * Maps a work file's flat line index onto the arrays of WorkDefinition and builds the starting
 * definition.
 */
#include "core/work/work_definition.h"

namespace radix {

std::int32_t& NumberOfLine(WorkDefinition& definition, int index) {
    if (index < 2 * kTaskKindCount) {
        auto kind = static_cast<size_t>(index / 2);
        // Index 5 gives maxValue[2]: 5 / 2 picks the kind, odd picks the bound.
        return index % 2 == 0 ? definition.taskCount[kind] : definition.maxValue[kind];
    }
    return definition.gradeThreshold[static_cast<size_t>(index - 2 * kTaskKindCount)];
}

WorkDefinition DefaultWorkDefinition() {
    WorkDefinition definition;
    definition.resultFileName = kDefaultResultFileName;
    return definition;
}

}  // namespace radix
