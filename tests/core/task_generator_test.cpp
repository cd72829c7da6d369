/*
 * Checks how numbers are written in bases 2, 8 and 16, how tasks are built from drawn numbers, and
 * how the seeded source draws them. The generator takes its random source as an argument: a
 * scripted one makes the operands predictable and records the ranges asked for, while a seeded one
 * supplies bulk draws whose texts are parsed back and recomputed. Expectations by kind are worked
 * out from the numeric values of TaskKind: 1 to 6 are conversions, paired by base, and 7 to 15 are
 * sums, differences and products, in threes by base. Renumbering the kinds therefore breaks the
 * arithmetic here.
 */
#include "core/work/task_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/work/task_texts.h"
#include "scripted_random.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::Cp;
using testing::kAllKinds;
using testing::ScriptedRandom;

bool IsConversion(TaskKind kind) {
    return static_cast<int>(kind) <= 6;
}

// The base other than ten that a kind works in, found by integer division: kinds 3 and 4 give (n -
// 1) / 2 = 1, so 8; kinds 13 to 15 give (n - 7) / 3 = 2, so 16.
int ExpectedBase(TaskKind kind) {
    int n = static_cast<int>(kind);
    return n <= 6 ? std::array{2, 8, 16}[static_cast<size_t>((n - 1) / 2)]
                  : std::array{2, 8, 16}[static_cast<size_t>((n - 7) / 3)];
}

// Zero has rows of its own because a loop that divides until nothing is left would write no digit
// for it. INT32_MAX gives the longest text, 31 binary digits.
TEST(ToBaseTest, WritesDigitsMostSignificantFirst) {
    struct Case {
        std::int32_t value;
        int base;
        const char* text;
    } cases[] = {
        {0, 2, "0"},
        {0, 8, "0"},
        {0, 16, "0"},
        {1, 2, "1"},
        {2, 2, "10"},
        {8, 8, "10"},
        {16, 16, "10"},
        {9, 2, "1001"},
        {255, 16, "FF"},
        {255, 8, "377"},
        {10, 16, "A"},
        {99999, 2, "11000011010011111"},
        {99999, 8, "303237"},
        {99999, 16, "1869F"},
        {INT32_MAX, 16, "7FFFFFFF"},
        {INT32_MAX, 2, "1111111111111111111111111111111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in base " + std::to_string(c.base));
        // A fresh string for each case, since ToBase adds to what the string already holds.
        std::string text;
        ToBase(c.value, c.base, text);
        EXPECT_EQ(text, c.text);
    }
    std::string appended = "x";
    ToBase(5, 2, appended);
    EXPECT_EQ(appended, "x101");
}

TEST(ToBaseTest, DigitChars) {
    std::string digits;
    for (int d = 0; d < 16; ++d) {
        digits.push_back(DigitChar(d));
    }
    EXPECT_EQ(digits, "0123456789ABCDEF");
}

// The scripted draws are the operands themselves, except that a difference puts the larger first:
// draws 5 and 9 become 1001 and 101, with the answer 100. With no script each draw is its range
// less one: BinAdd up to 6 draws below 3, so 2 + 2 = 4, written 100.
TEST(GenerateTaskTest, WorkedExamples) {
    struct Case {
        const char* name;
        TaskKind kind;
        std::int32_t maxValue;
        std::initializer_list<std::int32_t> draws;  // empty: the top of every range
        const char* first;
        const char* second;
        const char* answer;
    } cases[] = {
        {"ExchangedDifference", TaskKind::BinSub, 9, {5, 9}, "1001", "101", "100"},
        {"EqualDifference", TaskKind::HexSub, 100, {7, 7}, "7", "7", "0"},
        {"DecToHex255", TaskKind::DecToHex, 255, {255}, "255", "", "FF"},
        {"HexToDec10", TaskKind::HexToDec, 255, {10}, "A", "", "10"},
        {"OctToDec", TaskKind::OctToDec, 100, {64}, "100", "", "64"},
        {"DecToBinZero", TaskKind::DecToBin, 100, {0}, "0", "", "0"},
        {"TopBinAdd6", TaskKind::BinAdd, 6, {}, "10", "10", "100"},
        {"TopOctMul100", TaskKind::OctMul, 100, {}, "11", "11", "121"},
        {"TopHexMul100", TaskKind::HexMul, 100, {}, "9", "9", "51"},
        {"TopHexAdd99999", TaskKind::HexAdd, 99999, {}, "C34E", "C34E", "1869C"},
        {"TopBinMul99999",
         TaskKind::BinMul,
         99999,
         {},
         "100111011",
         "100111011",
         "11000001110011001"},
        {"TopOctSub", TaskKind::OctSub, 99999, {}, "303237", "303237", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRandom random(c.draws);
        Task task = GenerateTask(c.kind, c.maxValue, random);
        EXPECT_EQ(task.kind, c.kind);
        EXPECT_EQ(task.firstOperand, c.first);
        EXPECT_EQ(task.secondOperand, c.second);
        EXPECT_EQ(task.hasSecondOperand, !IsConversion(c.kind));
        EXPECT_EQ(task.expectedAnswer, c.answer);
    }
}

// The ranges each family draws from, by maximum: the number; an addend; a factor.
TEST(GenerateTaskTest, DrawsFromTheRangesOfEachFamily) {
    struct Case {
        std::int32_t maxValue;
        // The maximum plus one, so that the maximum itself can be drawn. It is 64-bit because
        // INT32_MAX gives 2147483648.
        std::int64_t whole;
        // Half the maximum, rounded towards zero, so two addends cannot sum past it: for 255 the
        // range is 127, the top draw 126 and the largest sum 252.
        std::int64_t addend;
        // For maxima from zero up, the largest k with k * (k - 1) not above the maximum. The top
        // draw is k - 1, so its square stays in bounds: 12 gives 4, and 3 * 3 = 9.
        std::int64_t factor;
    } cases[] = {
        {0, 1, 0, 1},
        {1, 2, 0, 1},
        {2, 3, 1, 2},
        {3, 4, 1, 2},
        {6, 7, 3, 3},
        {12, 13, 6, 4},
        {100, 101, 50, 10},
        {255, 256, 127, 16},
        {99999, 100000, 49999, 316},
        {-1, 0, 0, 0},
        {-2, -1, -1, 0},
        {INT32_MIN, INT32_MIN + 1LL, INT32_MIN / 2, 0},
        {INT32_MAX, 2147483648LL, 1073741823, 46341},
        {INT32_MAX - 1, INT32_MAX, 1073741823, 46341},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("maxValue " + std::to_string(c.maxValue));
        for (TaskKind kind : kAllKinds) {
            SCOPED_TRACE(static_cast<int>(kind));
            ScriptedRandom random;
            GenerateTask(kind, c.maxValue, random);
            int n = static_cast<int>(kind);
            // Conversions and differences draw from the whole range, sums from the addend range
            // and products from the factor range. For a maximum of 100, OctSub (11) has remainder
            // 1 and expects 101, while HexMul (15) has remainder 2 and expects 10.
            std::int64_t expected = n <= 6 || (n - 7) % 3 == 1 ? c.whole
                                    : (n - 7) % 3 == 0         ? c.addend
                                                               : c.factor;
            // Parentheses make this a count and a value; braces would make a list of two elements.
            // Comparing whole vectors also checks that a conversion draws once and the other kinds
            // twice.
            std::vector<std::int64_t> ranges(IsConversion(kind) ? 1 : 2, expected);
            EXPECT_EQ(random.ranges, ranges);
        }
    }
}

// Up to 3 the addend range is 0 or 1, which leaves zero as the one possible addend. The factor
// range reaches 2 at a maximum of 2, so the top draws give 1 * 1 = 1.
TEST(GenerateTaskTest, SmallMaximaGiveZeros) {
    for (std::int32_t maxValue : {0, 1, 2, 3}) {
        for (TaskKind kind : {TaskKind::BinAdd, TaskKind::OctAdd, TaskKind::HexAdd}) {
            ScriptedRandom random;
            Task task = GenerateTask(kind, maxValue, random);
            EXPECT_EQ(task.firstOperand + "+" + task.secondOperand + "=" + task.expectedAnswer,
                      "0+0=0");
        }
        for (TaskKind kind : {TaskKind::BinMul, TaskKind::OctMul, TaskKind::HexMul}) {
            ScriptedRandom random;
            Task task = GenerateTask(kind, maxValue, random);
            EXPECT_EQ(task.expectedAnswer, maxValue < 2 ? "0" : "1");
        }
    }
    for (TaskKind kind : kAllKinds) {
        ScriptedRandom random;
        Task task = GenerateTask(kind, 0, random);
        EXPECT_EQ(task.firstOperand, "0");
        EXPECT_EQ(task.secondOperand, IsConversion(kind) ? "" : "0");
        EXPECT_EQ(task.expectedAnswer, "0");
    }
}

TEST(GenerateTaskTest, TextsOfEachKind) {
    struct Case {
        TaskKind kind;
        const char* instruction;
        const char* caption;
        const char* prompt;
    } cases[] = {
        {TaskKind::BinToDec,
         "Переведите число в двоичной системе счисления в десятичную систему счисления.",
         "Число в двоичной системе счисления:",
         "Введите это число в десятичной системе счисления:"},
        {TaskKind::DecToHex,
         "Переведите число в десятичной системе счисления в шестнадцатеричной систему счисления.",
         "Число в десятичной системе счисления:",
         "Введите это число в шестнадцатеричной системе счисления:"},
        {TaskKind::OctSub, "Найдите разность чисел в восьмеричной системе счисления.",
         "Числа в восьмеричной системе счисления:",
         "Введите разность этих чисел в восьмеричной системе счисления:"},
        {TaskKind::HexMul, "Найдите произведение чисел в шестнадцатеричной системе счисления.",
         "Числа в шестнадцатеричной системе счисления:",
         "Введите произведение этих чисел в шестнадцатеричной системе счисления:"},
    };
    for (const Case& c : cases) {
        ScriptedRandom random;
        Task task = GenerateTask(c.kind, 10, random);
        EXPECT_EQ(task.instruction, Cp(c.instruction));
        EXPECT_EQ(task.operandCaption, Cp(c.caption));
        EXPECT_EQ(task.answerPrompt, Cp(c.prompt));
    }
    // Every instruction belongs to one kind alone, and all texts are single-byte.
    std::vector<std::string> instructions;
    for (TaskKind kind : kAllKinds) {
        instructions.push_back(TextsOf(kind).instruction);
        EXPECT_EQ(Cp1251ToUtf8(TextsOf(kind).instruction).find('?'), std::string::npos);
    }
    // Sorting brings equal instructions together, which std::unique needs because it compares
    // neighbours alone.
    std::sort(instructions.begin(), instructions.end());
    EXPECT_EQ(std::unique(instructions.begin(), instructions.end()), instructions.end());
}

// Reads a number back after checking its form: not empty, no leading zero, no sign, capital hex
// digits. The checks matter because strtoll itself would accept spaces, a sign, small letters or a
// 0x prefix. They are EXPECT, as ASSERT cannot be used in a function that returns a value.
std::int64_t Parse(const std::string& text, int base) {
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(text == "0" || text[0] != '0') << text;
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
    return std::strtoll(text.c_str(), nullptr, base);
}

// Whatever is drawn, no number exceeds the bound and every answer is right in its base.
TEST(GenerateTaskTest, RandomTasksStayInBoundsAndAreRight) {
    // A fixed seed, so a failing task comes up again on the next run.
    SeededRandomSource random(20261222);
    const std::int32_t maxima[] = {
        0,   1,   2,    3,     5,  6,  7,         15,        16,           99,
        100, 255, 4096, 99999, -1, -5, INT32_MIN, INT32_MAX, INT32_MAX - 1};
    for (TaskKind kind : kAllKinds) {
        const int base = ExpectedBase(kind);
        const int n = static_cast<int>(kind);
        for (std::int32_t maxValue : maxima) {
            // A negative maximum still has to yield tasks, and their numbers must then be zero.
            const std::int64_t bound = std::max<std::int32_t>(maxValue, 0);
            for (int i = 0; i < 2000; ++i) {
                Task task = GenerateTask(kind, maxValue, random);
                if (IsConversion(kind)) {
                    // Odd conversion kinds go to decimal, even ones from it, so the operand and
                    // the answer swap bases.
                    bool toDecimal = n % 2 == 1;
                    std::int64_t number = Parse(task.firstOperand, toDecimal ? base : 10);
                    ASSERT_LE(number, bound);
                    ASSERT_EQ(Parse(task.expectedAnswer, toDecimal ? 10 : base), number);
                    ASSERT_TRUE(task.secondOperand.empty());
                    continue;
                }
                std::int64_t x = Parse(task.firstOperand, base);
                std::int64_t y = Parse(task.secondOperand, base);
                std::int64_t answer = Parse(task.expectedAnswer, base);
                ASSERT_LE(x, bound);
                ASSERT_LE(y, bound);
                ASSERT_LE(answer, bound);
                switch ((n - 7) % 3) {
                    case 0:
                        ASSERT_EQ(answer, x + y);
                        break;
                    case 1:
                        // The order of the operands keeps the difference from going negative, a
                        // form Parse would report.
                        ASSERT_GE(x, y);
                        ASSERT_EQ(answer, x - y);
                        break;
                    default:
                        // Operands are at most INT32_MAX here, so the 64-bit product cannot
                        // overflow.
                        ASSERT_EQ(answer, x * y);
                }
            }
        }
    }
}

// A range of zero or less gives 0 instead of failing, which GenerateTask relies on for small and
// negative maxima.
TEST(SeededRandomSourceTest, DrawStaysInItsRange) {
    SeededRandomSource random(7);
    EXPECT_EQ(random.Draw(0), 0);
    EXPECT_EQ(random.Draw(-5), 0);
    EXPECT_EQ(random.Draw(INT64_MIN), 0);
    EXPECT_EQ(random.Draw(1), 0);
    std::vector<int> seen(6, 0);
    for (int i = 0; i < 6000; ++i) {
        std::int32_t value = random.Draw(6);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 6);
        ++seen[static_cast<size_t>(value)];
    }
    // Counts the values that never came up: each of the six must appear in the 6000 draws.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), 0);
    for (int i = 0; i < 1000; ++i) {
        // The whole range for a maximum of INT32_MAX. Its top value just fits the 32-bit result,
        // and a wrapped one would show as negative.
        std::int32_t value = random.Draw(2147483648LL);
        ASSERT_GE(value, 0);
    }
    // Two new sources, because the one above has already moved on in its sequence.
    SeededRandomSource again(7);
    SeededRandomSource other(7);
    EXPECT_EQ(again.Draw(1000000), other.Draw(1000000));
}

}  // namespace
}  // namespace radix
