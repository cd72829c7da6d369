/*
 * Makes one task per call: the kind fixes the texts, the base and the family, and the family
 * decides how many numbers are drawn and how the answer follows from them. Conversions return from
 * their own case with a single operand. Sums, differences and products leave two operands and an
 * answer to a shared ending, which writes all three in the kind's base.
 */
#include "core/work/task_generator.h"

#include <cmath>

#include "core/work/task_texts.h"

namespace radix {
namespace {

std::string InBase(std::int64_t value, int base) {
    std::string text;
    ToBase(static_cast<std::int32_t>(value), base, text);
    return text;
}

// The factor bound of a product: the integer nearest to the square root of `limit`
// (`maxValue` + 1), 0 when `limit` is 0 or less.
std::int64_t FactorBound(std::int64_t limit) {
    if (limit <= 0) {
        return 0;
    }
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(limit)));
    while (root * root > limit) {
        --root;
    }
    while ((root + 1) * (root + 1) <= limit) {
        ++root;
    }
    // The midpoint between root and root + 1 squares to root * root + root + 0.25, so a limit of
    // 12 gives 3 and 13 gives 4. Draws stay below the bound, so for 13 the largest product is 3 *
    // 3 = 9.
    return limit - root * root <= root ? root : root + 1;
}

}  // namespace

char DigitChar(int digit) {
    return static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
}

void ToBase(std::int32_t value, int base, std::string& text) {
    // The higher digits are appended first: 26 in base 16 gives "1", then "A". Zero skips the
    // recursion and still gives "0".
    if (value >= base) {
        ToBase(value / base, base, text);
    }
    text.push_back(DigitChar(value % base));
}

Task GenerateTask(TaskKind kind, std::int32_t maxValue, RandomSource& random) {
    const TaskTexts& texts = TextsOf(kind);
    Task task;
    task.kind = kind;
    task.instruction = texts.instruction;
    task.operandCaption = texts.operandCaption;
    task.answerPrompt = texts.answerPrompt;

    const int base = BaseOf(kind);
    // 64-bit, so that `maxValue` + 1 cannot overflow for the largest bound.
    const std::int64_t wholeRange = std::int64_t{maxValue} + 1;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t answer = 0;
    switch (FamilyOf(kind)) {
        case TaskFamily::ToDecimal:
            x = random.Draw(wholeRange);
            task.firstOperand = InBase(x, base);
            task.expectedAnswer = std::to_string(x);
            return task;
        case TaskFamily::FromDecimal:
            x = random.Draw(wholeRange);
            task.firstOperand = std::to_string(x);
            task.expectedAnswer = InBase(x, base);
            return task;
        case TaskFamily::Sum: {
            // Each draw is at most half - 1, so a maxValue of 10 gives operands up to 4 and sums
            // up to 8.
            const std::int64_t half = maxValue / 2;
            x = random.Draw(half);
            y = random.Draw(half);
            answer = x + y;
            break;
        }
        case TaskFamily::Difference:
            x = random.Draw(wholeRange);
            y = random.Draw(wholeRange);
            // ToBase needs a value of 0 or more, so the larger draw becomes the first operand.
            if (y > x) {
                std::swap(x, y);
            }
            answer = x - y;
            break;
        case TaskFamily::Product: {
            const std::int64_t factorBound = FactorBound(wholeRange);
            x = random.Draw(factorBound);
            y = random.Draw(factorBound);
            answer = x * y;
            break;
        }
    }
    task.firstOperand = InBase(x, base);
    task.secondOperand = InBase(y, base);
    task.hasSecondOperand = true;
    task.expectedAnswer = InBase(answer, base);
    return task;
}

}  // namespace radix
