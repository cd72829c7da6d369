#pragma once

#include <cstdint>
#include <string>

#include "core/work/random_source.h"
#include "core/work/task_kind.h"

namespace radix {

/// One generated task, all text (Windows-1251).
struct Task {
    TaskKind kind = TaskKind::BinToDec;
    std::string instruction;
    std::string operandCaption;
    std::string firstOperand;
    std::string secondOperand;  ///< empty for the conversions
    bool hasSecondOperand = false;
    std::string answerPrompt;
    std::string expectedAnswer;

    friend bool operator==(const Task&, const Task&) = default;
};

/// Makes a task of `kind` under `maxValue`, drawing once for a conversion and twice (first
/// operand first) for an arithmetic kind. No number shown and no answer exceeds `maxValue`;
/// a negative `maxValue` gives tasks on 0 alone.
Task GenerateTask(TaskKind kind, std::int32_t maxValue, RandomSource& random);

/// Appends the digits of `value` (0 or more) in `base` (2, 8 or 16) to `text`, most
/// significant first, without leading zeros.
void ToBase(std::int32_t value, int base, std::string& text);

/// The character of a digit from 0 to 15: "0" to "9", then "A" to "F".
char DigitChar(int digit);

}  // namespace radix
