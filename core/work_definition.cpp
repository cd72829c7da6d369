/*
 * Gives a new work WorkDefinition's own initial values, setting only the result file name.
 */
#include "work_definition.h"

namespace radix {

WorkDefinition DefaultWorkDefinition() {
    WorkDefinition definition;
    definition.resultFileName = kDefaultResultFileName;
    return definition;
}

}  // namespace radix
