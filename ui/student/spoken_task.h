// A task as a screen reader speaks it: its instruction, its numbers and its prompt in one text.
#pragma once

#include <QString>

#include "core/work/task_generator.h"

namespace radix::ui {

/// A number of the base `base` as it is to be heard. A decimal number stays whole, and is
/// read as a number. In another base the digits are spaced, to be read one by one: a reader
/// would read "1011" as one thousand and eleven. Past four digits they go in groups of four
/// from the right, parted by commas, so that a long binary number can be followed.
QString SpokenNumber(const QString& digits, int base);

/// The whole task in one text: "<instruction> <operand caption> <number>[ и <number>].
/// <prompt>", the prompt without its colon.
QString SpokenTask(const Task& task);

}  // namespace radix::ui
