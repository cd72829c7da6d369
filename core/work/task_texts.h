#pragma once

#include <string>

#include "core/work/task_kind.h"

namespace radix {

/// The three fixed texts of a task kind, in Windows-1251.
struct TaskTexts {
    std::string instruction;
    std::string operandCaption;
    std::string answerPrompt;
};

const TaskTexts& TextsOf(TaskKind kind);

}  // namespace radix
