#include "core/worked_solution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/cp1251.h"
#include "scripted_random.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::kAllKinds;
using testing::ScriptedRandom;

Task MakeTask(TaskKind kind, const std::string& first, const std::string& second = {}) {
    Task task;
    task.kind = kind;
    task.firstOperand = first;
    task.secondOperand = second;
    task.hasSecondOperand = static_cast<int>(kind) > 6;
    return task;
}

std::vector<std::string> StepTexts(const WorkedSolution& solution) {
    std::vector<std::string> texts;
    for (const SolutionStep& step : solution.steps) {
        texts.push_back(Cp1251ToUtf8(step.text));
    }
    return texts;
}

std::vector<std::string> ColumnLines(const WorkedSolution& solution) {
    std::vector<std::string> lines;
    for (const std::string& line : solution.column) {
        lines.push_back(Cp1251ToUtf8(line));
    }
    return lines;
}

std::int64_t Value(const std::string& text, int base) {
    return std::strtoll(text.c_str(), nullptr, base);
}

// The numbers of a column, top to bottom, leaving out the marks above it, the rules and the
// ellipsis of left-out rows.
std::vector<std::string> ColumnNumbers(const WorkedSolution& solution) {
    std::vector<std::string> numbers;
    for (size_t i = 0; i < solution.column.size(); ++i) {
        const std::string& line = solution.column[i];
        // The marks of carries or borrows above the column stop short of its full width.
        const bool marksAbove = i == 0 && line.size() < solution.column.back().size();
        const size_t start = line.find_first_of("0123456789ABCDEF");
        if (marksAbove || start == std::string::npos) {
            continue;
        }
        const size_t end = line.find_first_not_of("0123456789ABCDEF", start);
        numbers.push_back(line.substr(start, end == std::string::npos ? end : end - start));
    }
    return numbers;
}

// Hand-worked solutions, the generator's own examples among them.
TEST(SolveTaskTest, HandWorkedExamples) {
    struct Case {
        const char* name;
        Task task;
        std::string answer;
        std::vector<std::string> steps;   // all of them, when given
        std::vector<std::string> column;  // all of it, when given
    };
    const Case cases[] = {
        {"BinToDec",
         MakeTask(TaskKind::BinToDec, "1011"),
         "11",
         {"Каждую цифру умножаем на 2 в степени номера её разряда (справа налево, с нуля) и "
          "складываем:",
          "1011(2) = 1·2^3 + 0·2^2 + 1·2^1 + 1·2^0", "= 1·8 + 0·4 + 1·2 + 1·1", "= 8 + 2 + 1",
          "= 11(10)"},
         {}},
        {"BinToDecZero", MakeTask(TaskKind::BinToDec, "0"), "0", {}, {}},
        {"OctToDec", MakeTask(TaskKind::OctToDec, "377"), "255", {}, {}},
        {"HexToDecLetterAlone",
         MakeTask(TaskKind::HexToDec, "A"),
         "10",
         {"Каждую цифру умножаем на 16 в степени номера её разряда (справа налево, с нуля) и "
          "складываем:",
          "A(16) = A·16^0", "Цифры-буквы: A = 10", "= 10·1", "= 10", "= 10(10)"},
         {}},
        {"HexToDecLetters", MakeTask(TaskKind::HexToDec, "1869F"), "99999", {}, {}},
        {"DecToBin",
         MakeTask(TaskKind::DecToBin, "6"),
         "110",
         {"Делим 6 на 2 с остатком, затем каждое частное снова на 2, пока частное не станет "
          "равным 0:",
          "6 : 2 = 3, остаток 0", "3 : 2 = 1, остаток 1", "1 : 2 = 0, остаток 1",
          "Записываем остатки от последнего к первому: 110(2)"},
         {}},
        {"DecToBinZero", MakeTask(TaskKind::DecToBin, "0"), "0", {}, {}},
        {"DecToOctEight", MakeTask(TaskKind::DecToOct, "8"), "10", {}, {}},
        {"DecToHex",
         MakeTask(TaskKind::DecToHex, "255"),
         "FF",
         {"Делим 255 на 16 с остатком, затем каждое частное снова на 16, пока частное не "
          "станет равным 0:",
          "255 : 16 = 15, остаток 15 (F)", "15 : 16 = 0, остаток 15 (F)",
          "Записываем остатки от последнего к первому: FF(16)"},
         {}},
        {"BinAddTopOfSix",
         MakeTask(TaskKind::BinAdd, "10", "10"),
         "100",
         {"Складываем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: 0 + 0 = 0, пишем 0", "разряд 1: 1 + 1 = 2 = 2 + 0, пишем 0, переносим 1",
          "Перенос 1 записываем в новый старший разряд 2.", "Сумма: 100(2)"},
         {" 1", "  10", "+ 10", "----", " 100"}},
        {"BinAddLongerFirst",
         MakeTask(TaskKind::BinAdd, "1011", "110"),
         "10001",
         {"Складываем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: 1 + 0 = 1, пишем 1", "разряд 1: 1 + 1 = 2 = 2 + 0, пишем 0, переносим 1",
          "разряд 2: 0 + 1 + перенос 1 = 2 = 2 + 0, пишем 0, переносим 1",
          "разряд 3: 1 + перенос 1 = 2 = 2 + 0, пишем 0, переносим 1",
          "Перенос 1 записываем в новый старший разряд 4.", "Сумма: 10001(2)"},
         {" 111", "  1011", "+  110", "------", " 10001"}},
        {"BinAddZeros", MakeTask(TaskKind::BinAdd, "0", "0"), "0", {}, {" 0", "+0", "--", " 0"}},
        {"OctAddNoCarry", MakeTask(TaskKind::OctAdd, "25", "2"), "27", {}, {}},
        {"HexAddLetterCarry",
         MakeTask(TaskKind::HexAdd, "B9", "7"),
         "C0",
         {"Складываем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: 9 + 7 = 16 = 16 + 0, пишем 0, переносим 1",
          "разряд 1: B (11) + перенос 1 = 12, пишем C", "Сумма: C0(16)"},
         {" 1", " B9", "+ 7", "---", " C0"}},
        {"BinSubExchanged",
         MakeTask(TaskKind::BinSub, "1001", "101"),
         "100",
         {"Вычитаем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: 1 - 1 = 0, пишем 0", "разряд 1: 0 - 0 = 0, пишем 0",
          "разряд 2: 0 - 1 меньше 0, занимаем 1 из разряда 3: 2 + 0 - 1 = 1, пишем 1",
          "разряд 3: 1 - 1 (заём) = 0, пишем 0", "Нули в старших разрядах отбрасываем.",
          "Разность: 100(2)"},
         {" ·", " 1001", "- 101", "-----", "  100"}},
        {"BinSubEqual", MakeTask(TaskKind::BinSub, "101", "101"), "0", {}, {}},
        {"OctSubBorrowTwice", MakeTask(TaskKind::OctSub, "100", "1"), "77", {}, {}},
        {"HexSubChainOfBorrows",
         MakeTask(TaskKind::HexSub, "100", "1"),
         "FF",
         {"Вычитаем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: 0 - 1 меньше 0, занимаем 1 из разряда 1: 16 + 0 - 1 = 15, пишем F",
          "разряд 1: 0 - 1 (заём) меньше 0, занимаем 1 из разряда 2: 16 + 0 - 1 = 15, пишем F",
          "разряд 2: 1 - 1 (заём) = 0, пишем 0", "Нули в старших разрядах отбрасываем.",
          "Разность: FF(16)"},
         {" ··", " 100", "-  1", "----", "  FF"}},
        {"BinMul",
         MakeTask(TaskKind::BinMul, "1011", "101"),
         "110111",
         {"Умножаем 1011 на каждую цифру числа 101, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 1: 1011 · 1 = 1011",
          "разряд 1, цифра 0: 1011 · 0 = 0, сдвиг на 1 разряд",
          "разряд 2, цифра 1: 1011 · 1 = 1011, сдвиг на 2 разряда",
          "Складываем частичные произведения столбиком: 110111(2)"},
         {"   1011", "·   101", "-------", "   1011", "+    0 ", " 1011  ", "-------", " 110111"}},
        {"BinMulByZero", MakeTask(TaskKind::BinMul, "0", "0"), "0", {}, {}},
        {"OctMulTopOfHundred",
         MakeTask(TaskKind::OctMul, "11", "11"),
         "121",
         {"Умножаем 11 на каждую цифру числа 11, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 1: 11 · 1 = 11", "разряд 1, цифра 1: 11 · 1 = 11, сдвиг на 1 разряд",
          "Складываем частичные произведения столбиком: 121(8)"},
         {"  11", "· 11", "----", "  11", "+11 ", "----", " 121"}},
        {"HexMulTopOfHundred",
         MakeTask(TaskKind::HexMul, "9", "9"),
         "51",
         {"Умножаем 9 на каждую цифру числа 9, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 9: 9 · 9 = 51", "Произведение: 51(16)"},
         {"  9", "· 9", "---", " 51"}},
        {"HexMulLetters", MakeTask(TaskKind::HexMul, "1A", "B"), "11E", {}, {}},
        {"HexMulTwoRowsWithCarries", MakeTask(TaskKind::HexMul, "FF", "FF"), "FE01", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkedSolution solution = SolveTask(c.task);
        ASSERT_FALSE(solution.steps.empty());
        EXPECT_EQ(solution.steps.back().result, c.answer);
        if (!c.steps.empty()) {
            EXPECT_EQ(StepTexts(solution), c.steps);
        }
        if (!c.column.empty()) {
            EXPECT_EQ(ColumnLines(solution), c.column);
        }
    }
}

TEST(SolveTaskTest, LongMultiplicationWritesTheFirstRowsAndSaysSo) {
    const WorkedSolution solution = SolveTask(MakeTask(TaskKind::BinMul, "111111111", "10110101"));
    const std::vector<std::string> steps = StepTexts(solution);
    ASSERT_EQ(steps.size(), 1 + kPartialProductsWhenCut + 2);
    EXPECT_EQ(steps[1], "разряд 0, цифра 1: 111111111 · 1 = 111111111");
    EXPECT_EQ(steps[kPartialProductsWhenCut + 1],
              "Остальные частичные произведения (ещё 4) находятся так же.");
    EXPECT_EQ(solution.steps.back().result, "10110100101001011");  // 511 · 181 = 92491
    const std::vector<std::string> column = ColumnLines(solution);
    ASSERT_EQ(column.size(), 3 + kPartialProductsWhenCut + 1 + 2);
    EXPECT_EQ(column[3 + kPartialProductsWhenCut], "             …    ");

    // Exactly the most that are written out is not cut.
    const WorkedSolution six = SolveTask(MakeTask(TaskKind::BinMul, "11", "111111"));
    EXPECT_EQ(six.steps.size(), 1 + kMostPartialProductsWritten + 1);
    EXPECT_EQ(six.steps.back().result, "10111101");  // 3 · 63 = 189
}

TEST(SolveTaskTest, ShiftsAreCountedInRussian) {
    const WorkedSolution solution =
        SolveTask(MakeTask(TaskKind::OctMul, "7", "123456"));  // six rows, none cut
    const std::vector<std::string> steps = StepTexts(solution);
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_NE(steps[2].find("сдвиг на 1 разряд"), std::string::npos);
    EXPECT_NE(steps[4].find("сдвиг на 3 разряда"), std::string::npos);
    EXPECT_NE(steps[6].find("сдвиг на 5 разрядов"), std::string::npos);
}

TEST(SolveTaskTest, OperandsThatNoTaskHasGiveNoSteps) {
    const Task cases[] = {
        MakeTask(TaskKind::BinToDec, ""),
        MakeTask(TaskKind::BinToDec, "102"),
        MakeTask(TaskKind::OctToDec, "8"),
        MakeTask(TaskKind::HexToDec, "ff"),
        MakeTask(TaskKind::HexToDec, "FFFFFFFFFFFFFFFFFFFFFF"),
        MakeTask(TaskKind::DecToHex, "A"),
        MakeTask(TaskKind::DecToBin, "-1"),
        MakeTask(TaskKind::DecToBin, "99999999999999999999"),
        MakeTask(TaskKind::BinAdd, "1", ""),
        MakeTask(TaskKind::BinAdd, "1", " 1"),
        MakeTask(TaskKind::BinSub, "1", "10"),
        MakeTask(TaskKind::OctSub, "16", "17"),
        MakeTask(TaskKind::HexMul, "G", "1"),
        MakeTask(TaskKind::HexMul, std::string(40, '1'), "1"),
    };
    for (const Task& task : cases) {
        SCOPED_TRACE(task.firstOperand + " / " + task.secondOperand);
        const WorkedSolution solution = SolveTask(task);
        EXPECT_TRUE(solution.steps.empty());
        EXPECT_TRUE(solution.column.empty());
    }
}

// What every solution must hold, whatever the numbers: its answer and its own arithmetic.
void CheckSolution(const Task& task) {
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(task.kind)) + ": " + task.firstOperand +
                 " " + task.secondOperand);
    const WorkedSolution solution = SolveTask(task);
    ASSERT_GE(solution.steps.size(), 2u);
    EXPECT_EQ(solution.steps.back().result, task.expectedAnswer);
    for (size_t i = 0; i + 1 < solution.steps.size(); ++i) {
        EXPECT_FALSE(solution.steps[i].text.empty());
    }
    const int base = BaseOf(task.kind);
    const TaskFamily family = FamilyOf(task.kind);
    if (family == TaskFamily::FromDecimal) {
        // Every division is right, and each takes the quotient before it.
        std::int64_t dividend = Value(task.firstOperand, 10);
        const std::vector<std::string> steps = StepTexts(solution);
        for (size_t i = 1; i + 1 < steps.size(); ++i) {
            long long number = 0;
            long long divisor = 0;
            long long quotient = 0;
            long long remainder = 0;
            const size_t remainderAt = steps[i].find("остаток ");
            ASSERT_EQ(
                std::sscanf(steps[i].c_str(), "%lld : %lld = %lld,", &number, &divisor, &quotient),
                3)
                << steps[i];
            ASSERT_NE(remainderAt, std::string::npos) << steps[i];
            remainder = std::stoll(steps[i].substr(remainderAt + std::string("остаток ").size()));
            EXPECT_EQ(number, dividend);
            EXPECT_EQ(divisor, base);
            EXPECT_LT(remainder, base);
            EXPECT_EQ(quotient * base + remainder, dividend);
            dividend = quotient;
        }
        EXPECT_EQ(dividend, 0);
        return;
    }
    if (family == TaskFamily::ToDecimal) {
        // The terms before the last line add up to the number, and they are the digits'
        // values: as many terms as digits that are not 0.
        const std::vector<std::string> steps = StepTexts(solution);
        const std::string& terms = steps[steps.size() - 2];
        ASSERT_EQ(terms.rfind("= ", 0), 0u) << terms;
        std::int64_t sum = 0;
        size_t count = 0;
        for (size_t at = 2; at < terms.size();) {
            const size_t end = terms.find(" + ", at);
            sum += std::stoll(terms.substr(at, end - at));
            ++count;
            at = end == std::string::npos ? terms.size() : end + 3;
        }
        EXPECT_EQ(sum, Value(task.expectedAnswer, 10));
        const size_t nonZero = static_cast<size_t>(std::count_if(
            task.firstOperand.begin(), task.firstOperand.end(), [](char c) { return c != '0'; }));
        EXPECT_EQ(count, std::max<size_t>(nonZero, 1));
        EXPECT_TRUE(solution.column.empty());
        return;
    }
    // The column's own numbers: the operands at the top, the answer at the bottom and, for a
    // product, each row the first operand times one digit of the second.
    const std::vector<std::string> numbers = ColumnNumbers(solution);
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(numbers[0], task.firstOperand);
    EXPECT_EQ(numbers[1], task.secondOperand);
    EXPECT_EQ(numbers.back(), task.expectedAnswer);
    if (family == TaskFamily::Product && numbers.size() > 3) {
        const std::int64_t first = Value(task.firstOperand, base);
        const std::string& second = task.secondOperand;
        for (size_t row = 0; row + 3 < numbers.size(); ++row) {
            const int digit =
                static_cast<int>(Value(std::string(1, second[second.size() - 1 - row]), base));
            EXPECT_EQ(Value(numbers[2 + row], base), first * digit) << "row " << row;
        }
        const size_t rows = second.size();
        EXPECT_EQ(numbers.size() - 3, rows > static_cast<size_t>(kMostPartialProductsWritten)
                                          ? kPartialProductsWhenCut
                                          : rows);
    }
}

// Many random tasks of every kind, at every bound that matters, the largest included.
TEST(SolveTaskTest, EveryTaskEndsAtItsExpectedAnswer) {
    const std::int32_t bounds[] = {-5, 0, 1, 2, 3, 6, 12, 100, 255, 4096, 99999, INT32_MAX - 1};
    SeededRandomSource random(20261222);
    for (TaskKind kind : kAllKinds) {
        for (std::int32_t bound : bounds) {
            for (int i = 0; i < 200; ++i) {
                CheckSolution(GenerateTask(kind, bound, random));
            }
            ScriptedRandom top;  // the largest numbers the bound allows
            CheckSolution(GenerateTask(kind, bound, top));
        }
    }
}

}  // namespace
}  // namespace radix
