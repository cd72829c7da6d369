/*
 * Checks the written-out solutions that SolveTask gives for conversions between number bases and
 * for column arithmetic. Hand-worked tables compare texts and columns letter by letter, while
 * CheckSolution reads the wording of a solution back into numbers, redoes the arithmetic and
 * compares the two. CheckSolution branches on the task's family: divisions and sums of powers are
 * checked on the spot, and the column operations go on to helpers that follow the steps place by
 * place, keeping their own carry or borrow. The helpers count on one layout: a heading as the
 * first step, then the working, and the answer as the last step.
 */
#include "core/work/worked_solution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/text/cp1251.h"
#include "scripted_random.h"
#include "test_support.h"

namespace radix {
namespace {

using testing::kAllKinds;
using testing::ScriptedRandom;

// The operand flag comes from the number of the kind, so it holds only while kinds numbered above
// 6 are the ones with two operands. The expected answer is not filled in, so a task made here
// suits SolveTask but not CheckSolution, which compares against that field.
Task MakeTask(TaskKind kind, const std::string& first, const std::string& second = {}) {
    Task task;
    task.kind = kind;
    task.firstOperand = first;
    task.secondOperand = second;
    task.hasSecondOperand = static_cast<int>(kind) > 6;
    return task;
}

// Converts from CP1251 to UTF-8 so that the texts compare equal to the literals in this source. A
// Cyrillic letter then takes two bytes, so positions in these strings are byte offsets and not
// columns.
std::vector<std::string> StepTexts(const WorkedSolution& solution) {
    std::vector<std::string> texts;
    for (const SolutionStep& step : solution.steps) {
        texts.push_back(Cp1251ToUtf8(step.text));
    }
    return texts;
}

// For comparing with literals only. Checks of width or alignment use solution.column itself, where
// CP1251 gives one byte to a character, marks such as the middle dot included.
std::vector<std::string> ColumnLines(const WorkedSolution& solution) {
    std::vector<std::string> lines;
    for (const std::string& line : solution.column) {
        lines.push_back(Cp1251ToUtf8(line));
    }
    return lines;
}

// strtoll stops at the first character that is no digit of the base and gives 0 for an empty text,
// so a malformed number is not reported here; callers pass text they expect to be plain digits.
std::int64_t Value(const std::string& text, int base) {
    return std::strtoll(text.c_str(), nullptr, base);
}

// The numbers of a column, top to bottom, leaving out the marks above it, the rules and the
// ellipsis of left-out rows.
std::vector<std::string> ColumnNumbers(const WorkedSolution& solution) {
    std::vector<std::string> numbers;
    // Only the first line can be a line of marks. For 10 + 10 it is " 1", two characters against
    // the four of " 100", so its 1 is not taken for an operand; an operand line is as wide as the
    // answer line and is kept.
    for (size_t i = 0; i < solution.column.size(); ++i) {
        const std::string& line = solution.column[i];
        // The marks of carries or borrows above the column stop short of its full width.
        const bool marksAbove = i == 0 && line.size() < solution.column.back().size();
        // Skips the leading spaces and the sign. A rule or an ellipsis has no digit at all, so the
        // search gives npos and the line is dropped.
        const size_t start = line.find_first_of("0123456789ABCDEF");
        if (marksAbove || start == std::string::npos) {
            continue;
        }
        // A product row may have spaces after its digits, as in "+1011  ", so the number ends at
        // the first character that is not a digit. With no such character npos is passed on as the
        // length, which takes the rest of the line.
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
    // In the columns a carry stands over the place that receives it: for 1011 + 110 the marks "
    // 111" lie over places 4, 3 and 2. A borrow's dot stands over the place that lends: for 1001 -
    // 101 it is over place 3.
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
          "разряд 2: из 0 нельзя вычесть 1, занимаем единицу старшего разряда: 2 + 0 - 1 = 1, "
          "пишем 1",
          "разряд 3: 1 - 1 (заём) = 0, пишем 0", "Нули в старших разрядах отбрасываем.",
          "Разность: 100(2)"},
         {" ·", " 1001", "- 101", "-----", "  100"}},
        {"BinSubEqual", MakeTask(TaskKind::BinSub, "101", "101"), "0", {}, {}},
        {"OctSubBorrowTwice", MakeTask(TaskKind::OctSub, "100", "1"), "77", {}, {}},
        {"HexSubChainOfBorrows",
         MakeTask(TaskKind::HexSub, "100", "1"),
         "FF",
         {"Вычитаем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: из 0 нельзя вычесть 1, занимаем единицу старшего разряда: 16 + 0 - 1 = 15, "
          "пишем F",
          "разряд 1: 0 - 1 (заём): из 0 нельзя вычесть 1, занимаем единицу старшего разряда: "
          "16 + 0 - 1 = 15, пишем F",
          "разряд 2: 1 - 1 (заём) = 0, пишем 0", "Нули в старших разрядах отбрасываем.",
          "Разность: FF(16)"},
         {" ··", " 100", "-  1", "----", "  FF"}},
        {"OctSubBorrowFromALentDigit",
         MakeTask(TaskKind::OctSub, "52", "37"),
         "13",
         {"Вычитаем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: из 2 нельзя вычесть 7, занимаем единицу старшего разряда: 8 + 2 - 7 = 3, "
          "пишем 3",
          "разряд 1: 5 - 3 - 1 (заём) = 1, пишем 1", "Разность: 13(8)"},
         {}},
        {"HexSubLentDigitTooSmall",
         MakeTask(TaskKind::HexSub, "A3", "1F"),
         "84",
         {"Вычитаем столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: из 3 нельзя вычесть F (15), занимаем единицу старшего разряда: "
          "16 + 3 - 15 = 4, пишем 4",
          "разряд 1: A (10) - 1 - 1 (заём) = 8, пишем 8", "Разность: 84(16)"},
         {}},
        {"BinMulZeroDigitGivesNoRow",
         MakeTask(TaskKind::BinMul, "1011", "101"),
         "110111",
         {"Умножаем 1011 на каждую цифру числа 101, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 1: 1011 · 1 = 1011",
          "разряд 1, цифра 0: строку не пишем, следующее произведение сдвигаем ещё на разряд",
          "разряд 2, цифра 1: 1011 · 1 = 1011, сдвиг на 2 разряда",
          "Складываем частичные произведения столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: сносим 1", "разряд 1: сносим 1", "разряд 2: 0 + 1 = 1, пишем 1",
          "разряд 3: 1 + 1 = 2 = 2 + 0, пишем 0, переносим 1",
          "разряд 4: 0 + перенос 1 = 1, пишем 1", "разряд 5: сносим 1", "Произведение: 110111(2)"},
         {"   1011", "·   101", "-------", "   1011", "+1011  ", "-------", " 110111"}},
        {"OctMulTrailingZeroLeavesOneRow",
         MakeTask(TaskKind::OctMul, "7", "10"),
         "70",
         {"Умножаем 7 на каждую цифру числа 10, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 0: строку не пишем, следующее произведение сдвигаем ещё на разряд",
          "разряд 1, цифра 1: 7 · 1 = 7, сдвиг на 1 разряд",
          "Частичное произведение одно: в сдвинутых разрядах справа пишем нули.",
          "Произведение: 70(8)"},
         {"  7", "·10", "---", " 70"}},
        {"BinMulThreeRowsCarryTwo",
         MakeTask(TaskKind::BinMul, "111", "111"),
         "110001",
         {"Умножаем 111 на каждую цифру числа 111, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 1: 111 · 1 = 111", "разряд 1, цифра 1: 111 · 1 = 111, сдвиг на 1 разряд",
          "разряд 2, цифра 1: 111 · 1 = 111, сдвиг на 2 разряда",
          "Складываем частичные произведения столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: сносим 1", "разряд 1: 1 + 1 = 2 = 2 + 0, пишем 0, переносим 1",
          "разряд 2: 1 + 1 + 1 + перенос 1 = 4 = 2·2 + 0, пишем 0, переносим 2",
          "разряд 3: 1 + 1 + перенос 2 = 4 = 2·2 + 0, пишем 0, переносим 2",
          "разряд 4: 1 + перенос 2 = 3 = 2 + 1, пишем 1, переносим 1",
          "Перенос 1 записываем в новый старший разряд 5.", "Произведение: 110001(2)"},
         {"    111", "·   111", "-------", "    111", "+  111 ", "  111  ", "-------", " 110001"}},
        {"BinMulRowsOfZeros", MakeTask(TaskKind::BinMul, "0", "11"), "0", {}, {}},
        {"BinMulByZero", MakeTask(TaskKind::BinMul, "0", "0"), "0", {}, {}},
        {"OctMulTopOfHundred",
         MakeTask(TaskKind::OctMul, "11", "11"),
         "121",
         {"Умножаем 11 на каждую цифру числа 11, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 1: 11 · 1 = 11", "разряд 1, цифра 1: 11 · 1 = 11, сдвиг на 1 разряд",
          "Складываем частичные произведения столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: сносим 1", "разряд 1: 1 + 1 = 2, пишем 2", "разряд 2: сносим 1",
          "Произведение: 121(8)"},
         {"  11", "· 11", "----", "  11", "+11 ", "----", " 121"}},
        {"HexMulTopOfHundred",
         MakeTask(TaskKind::HexMul, "9", "9"),
         "51",
         {"Умножаем 9 на каждую цифру числа 9, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра 9: 9 · 9 = 51", "Произведение: 51(16)"},
         {"  9", "· 9", "---", " 51"}},
        {"HexMulLetters", MakeTask(TaskKind::HexMul, "1A", "B"), "11E", {}, {}},
        {"HexMulTwoRowsWithCarries",
         MakeTask(TaskKind::HexMul, "FF", "FF"),
         "FE01",
         {"Умножаем FF на каждую цифру числа FF, начиная с младшей; каждое следующее "
          "произведение сдвигаем на разряд влево:",
          "разряд 0, цифра F (15): FF · F = EF1",
          "разряд 1, цифра F (15): FF · F = EF1, сдвиг на 1 разряд",
          "Складываем частичные произведения столбиком, начиная с младшего (правого) разряда:",
          "разряд 0: сносим 1", "разряд 1: F (15) + 1 = 16 = 16 + 0, пишем 0, переносим 1",
          "разряд 2: E (14) + F (15) + перенос 1 = 30 = 16 + 14, пишем E, переносим 1",
          "разряд 3: E (14) + перенос 1 = 15, пишем F", "Произведение: FE01(16)"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WorkedSolution solution = SolveTask(c.task);
        // back() on an empty vector is undefined, so an empty solution has to end the test here.
        ASSERT_FALSE(solution.steps.empty());
        EXPECT_EQ(solution.steps.back().result, c.answer);
        // An empty list in the table means "not compared", so a row cannot use it to demand that a
        // solution has no steps or no column.
        if (!c.steps.empty()) {
            EXPECT_EQ(StepTexts(solution), c.steps);
        }
        if (!c.column.empty()) {
            EXPECT_EQ(ColumnLines(solution), c.column);
        }
    }
}

TEST(SolveTaskTest, LongMultiplicationWritesTheFirstRowsAndSaysSo) {
    // Eight digits 1 and one 0: eight rows, of which four are written and four more counted.
    const WorkedSolution solution = SolveTask(MakeTask(TaskKind::BinMul, "111111111", "111101111"));
    const std::vector<std::string> steps = StepTexts(solution);
    // One heading, four written rows, one line for the rows left out and the answer make 7 steps.
    // No place-by-place addition follows, since that is written only for two or three rows.
    ASSERT_EQ(steps.size(), 1 + kPartialProductsWhenCut + 2);
    EXPECT_EQ(steps[1], "разряд 0, цифра 1: 111111111 · 1 = 111111111");
    EXPECT_EQ(steps[kPartialProductsWhenCut + 1],
              "Остальные частичные произведения (ещё 4) находятся так же.");
    EXPECT_EQ(solution.steps.back().result, "111101110000010001");  // 511 · 495 = 252945
    const std::vector<std::string> column = ColumnLines(solution);
    // Two operands and a rule, the four rows, the ellipsis, then a rule and the answer: 10 lines.
    // The ellipsis is therefore at index 7, right after the last written row.
    ASSERT_EQ(column.size(), 3 + kPartialProductsWhenCut + 1 + 2);
    // The ellipsis stands where the fifth row would begin: two places past the fourth,
    // over the digit 0.
    EXPECT_EQ(column[3 + kPartialProductsWhenCut], "             …     ");

    // The zero digit is passed over before the cut, and counts for nothing.
    const WorkedSolution zeroEarly = SolveTask(MakeTask(TaskKind::BinMul, "11", "11110111"));
    // Read from the right, 11110111 has its 0 at place 3. Steps 1 to 3 are the first three rows,
    // step 4 is the passed-over zero, step 5 is the fourth row and step 6 counts the rest: seven
    // digits 1 less four written leaves 3.
    EXPECT_EQ(StepTexts(zeroEarly)[4],
              "разряд 3, цифра 0: строку не пишем, следующее произведение сдвигаем ещё на разряд");
    EXPECT_EQ(StepTexts(zeroEarly)[6],
              "Остальные частичные произведения (ещё 3) находятся так же.");

    // Exactly the most that are written out is not cut, zeros between them or not.
    const WorkedSolution six = SolveTask(MakeTask(TaskKind::BinMul, "11", "111111"));
    // Six rows are still written in full, but being more than three they get no addition steps,
    // hence only the heading, the rows and the answer.
    EXPECT_EQ(six.steps.size(), 1 + kMostPartialProductsWritten + 1);
    EXPECT_EQ(six.steps.back().result, "10111101");  // 3 · 63 = 189
    const WorkedSolution sixOfSeven = SolveTask(MakeTask(TaskKind::BinMul, "11", "1110111"));
    // Seven digits with six rows: the zero has a step of its own though it gives no row, so the
    // limit is on rows and not on digits.
    EXPECT_EQ(sixOfSeven.steps.size(), 1 + 7 + 1);
    EXPECT_EQ(sixOfSeven.steps.back().result, "101100101");  // 3 · 119 = 357
}

TEST(SolveTaskTest, ShiftsAreCountedInRussian) {
    // Russian has three plural forms here: 1 takes "разряд", 2 to 4 take "разряда", 5 takes
    // "разрядов". The row of place p is step p + 1, so steps 2, 4 and 6 carry the shifts 1, 3 and
    // 5, one for each form.
    const WorkedSolution solution =
        SolveTask(MakeTask(TaskKind::OctMul, "7", "123456"));  // six rows, none cut
    const std::vector<std::string> steps = StepTexts(solution);
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_NE(steps[2].find("сдвиг на 1 разряд"), std::string::npos);
    EXPECT_NE(steps[4].find("сдвиг на 3 разряда"), std::string::npos);
    EXPECT_NE(steps[6].find("сдвиг на 5 разрядов"), std::string::npos);
}

TEST(SolveTaskTest, OperandsThatNoTaskHasGiveNoSteps) {
    // Each row breaks one rule: an empty operand, a digit outside the base, lower-case letters, a
    // sign or a space, a number too long for 64 bits, or a difference below zero (octal 16 - 17 is
    // 14 - 15). The addition with "" still has its second-operand flag set, so the text itself
    // must be looked at.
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
        // A refusal is told by emptiness alone, so neither list may hold a half-made solution.
        EXPECT_TRUE(solution.steps.empty());
        EXPECT_TRUE(solution.column.empty());
    }
}

// Digits of a number, least significant first.
std::vector<int> Digits(const std::string& text, int base) {
    std::vector<int> digits;
    // The index in the result is the place, which is what the column checks count by: "1F" in base
    // 16 gives {15, 1}. Characters are converted one at a time because each is a digit in its own
    // right.
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        digits.push_back(static_cast<int>(Value(std::string(1, *it), base)));
    }
    return digits;
}

// One line of a column addition. Its digits start with the lowest, and shift says how many places
// to the left they begin: 1011 with shift 2 puts its lowest digit at place 2. The operands of a
// plain sum have shift 0.
struct Addend {
    std::vector<int> digits;
    size_t shift;
};

// Keeps one 0 for a number that is all zeros, and gives "0" for an empty text too: "0100" becomes
// "100" and "000" becomes "0".
std::string WithoutLeadingZeros(std::string digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// Re-computes the column addition whose place steps begin at `from`: each place takes the
// addends' digits at that place and the carry of the place before, writes the total's last
// digit and carries the rest; the digits written are the answer.
void CheckColumnAddition(const std::vector<std::string>& steps, size_t from,
                         const std::vector<Addend>& addends, int base, const std::string& answer) {
    // Carry is what the recomputed place hands to the next one. It comes from the addends and not
    // from the text, so a wrong carry in one step does not make the steps after it agree with it.
    int carry = 0;
    std::string written;
    size_t place = 0;
    for (size_t i = from; i < steps.size(); ++i, ++place) {
        const std::string& step = steps[i];
        SCOPED_TRACE(step);
        const std::string prefix = "разряд " + std::to_string(place) + ": ";
        // rfind with position 0 is a test for "starts with". This step comes only when the digits
        // have run out with a carry left, so it ends the addition and place is already the new top
        // place.
        if (step.rfind("Перенос ", 0) == 0) {
            EXPECT_EQ(step, "Перенос " + std::to_string(carry) +
                                " записываем в новый старший разряд " + std::to_string(place) +
                                ".");
            // A carry can exceed 1 when three rows are added (111 · 111 in binary carries 2), but
            // one written as a single digit has to be below the base.
            EXPECT_LT(carry, base);
            written.insert(written.begin(), DigitChar(carry));
            carry = 0;
            break;
        }
        // The first line that is not about the expected place ends the walk; normally that is the
        // line with the answer. If a place were skipped, the walk would stop early and the
        // comparison of written digits at the end would fail.
        if (step.rfind(prefix, 0) != 0) {
            break;
        }
        std::vector<int> expected;
        int total = carry;
        for (const Addend& addend : addends) {
            // The comparison with shift must come first: the numbers are unsigned, and place -
            // shift would wrap round for a place to the right of the row. A zero inside an addend
            // counts as a term, while a place beyond its top digit gives none.
            if (place >= addend.shift && place - addend.shift < addend.digits.size()) {
                expected.push_back(addend.digits[place - addend.shift]);
                total += expected.back();
            }
        }
        const std::string body = step.substr(prefix.size());
        // A gap between shifted rows: binary 11 · 1001 has rows at places 0 to 1 and 3 to 4, so
        // nothing stands at place 2. Such a line is right only if no carry comes in.
        if (body == "цифр нет, пишем 0") {
            EXPECT_TRUE(expected.empty());
            EXPECT_EQ(carry, 0);
        } else if (body.rfind("сносим ", 0) == 0) {
            // A digit is brought down only when it stands alone and no carry reaches it; with a
            // carry the step has to be spelled out as a sum.
            EXPECT_EQ(expected.size(), 1u);
            EXPECT_EQ(carry, 0);
        } else {
            // "d + d + перенос c = total[ = q·b + r], пишем r[, переносим q]"
            const std::string terms = body.substr(0, body.find(" = "));
            std::vector<int> digits;
            int carried = 0;
            // Splits the terms at " + ". For "0 + 1 + перенос 1" it collects the digits 0 and 1
            // and the carry 1. After the last term end is the size of the text, so at moves past
            // it and the loop stops.
            for (size_t at = 0; at <= terms.size();) {
                const size_t end = std::min(terms.find(" + ", at), terms.size());
                const std::string term = terms.substr(at, end - at);
                if (term.rfind("перенос ", 0) == 0) {
                    carried = std::stoi(term.substr(std::string("перенос ").size()));
                } else {
                    // Only the first character is the digit; a letter is followed by its value in
                    // brackets, as in "F (15)".
                    digits.push_back(static_cast<int>(Value(term.substr(0, 1), base)));
                }
                at = end + 3;
            }
            EXPECT_EQ(digits, expected);
            EXPECT_EQ(carried, carry);
            // Skips the " = " after the terms and reads the decimal total; stoi stops at the first
            // character that is no digit, so "2 = 2 + 0, пишем 0" gives 2.
            EXPECT_EQ(std::stoi(body.substr(terms.size() + 3)), total);
            // The words about carrying are left out when nothing is carried, so their absence is
            // read as 0 and must agree with total / base.
            const size_t carriesAt = body.find(", переносим ");
            const int carriesOut =
                carriesAt == std::string::npos
                    ? 0
                    : std::stoi(body.substr(carriesAt + std::string(", переносим ").size()));
            EXPECT_EQ(carriesOut, total / base);
        }
        // The written digit follows a different word in a step that brings a digit down. It is
        // ASCII, one byte in UTF-8, so the character after the word's space is the whole digit.
        const size_t writesAt = body.rfind(body.rfind("сносим ", 0) == 0 ? "сносим " : "пишем ");
        ASSERT_NE(writesAt, std::string::npos);
        const char digit = body[body.find(' ', writesAt) + 1];
        EXPECT_EQ(digit, DigitChar(total % base));
        written.insert(written.begin(), digit);
        carry = total / base;
    }
    // A carry still held here would mean that the steps ended without writing the top digit.
    EXPECT_EQ(carry, 0);
    EXPECT_EQ(WithoutLeadingZeros(written), answer);
}

// Every place of a subtraction writes its digit; a place that borrows says why in the
// school's words, and the next place takes the lent unit away.
void CheckColumnSubtraction(const std::vector<std::string>& steps, const Task& task, int base) {
    // The first operand must not be the smaller one, so its digits cover all places of the column
    // and the walk goes over them alone.
    const std::vector<int> first = Digits(task.firstOperand, base);
    const std::vector<int> second = Digits(task.secondOperand, base);
    std::string written;
    bool lent = false;
    for (size_t place = 0; place < first.size(); ++place) {
        const std::string& step = steps[1 + place];
        SCOPED_TRACE(step);
        ASSERT_EQ(step.rfind("разряд " + std::to_string(place) + ": ", 0), 0u);
        // At this point lent still tells what the place before did; it is renewed a few lines
        // below, and the order matters. The loan must be mentioned exactly when the place before
        // borrowed.
        EXPECT_EQ(step.find("(заём)") != std::string::npos, lent);
        const int below = place < second.size() ? second[place] : 0;
        // Octal 52 - 37: place 0 gives 2 - 7 = -5, so it borrows and writes -5 + 8 = 3; place 1
        // gives 5 - 3 - 1 = 1. Places the second number does not reach count as 0.
        const int value = first[place] - below - (lent ? 1 : 0);
        lent = value < 0;
        EXPECT_EQ(step.find("нельзя вычесть") != std::string::npos, lent);
        if (lent) {
            // The text names the digit as it stands in the operand, before the loan is taken off.
            // What follows it tells whole digits apart: a space after 0 to 9, an opening bracket
            // with the value after a letter.
            EXPECT_NE(step.find("из " + std::string(1, DigitChar(first[place])) +
                                (first[place] < 10 ? " " : " (")),
                      std::string::npos);
            EXPECT_NE(step.find(", занимаем единицу старшего разряда: "), std::string::npos);
        }
        // Each of these steps ends with the digit it writes, with no full stop after it.
        written.insert(written.begin(), step.back());
        EXPECT_EQ(step.back(), DigitChar(lent ? value + base : value));
    }
    // The top place has nobody to borrow from, so a loan left open would mean a negative
    // difference.
    EXPECT_FALSE(lent);
    EXPECT_EQ(WithoutLeadingZeros(written), task.expectedAnswer);
}

// The rows of a product: one for each digit of the second factor that is not 0 (the digit 0
// of a one-digit factor too), each the first factor times that digit, ending under that
// digit's place; two or three of them added place by place.
void CheckProduct(const WorkedSolution& solution, const Task& task,
                  const std::vector<std::string>& numbers) {
    const int base = BaseOf(task.kind);
    const std::int64_t first = Value(task.firstOperand, base);
    const std::vector<int> second = Digits(task.secondOperand, base);
    std::vector<Addend> rows;
    for (size_t place = 0; place < second.size(); ++place) {
        // Keeps the place together with the row, because a passed-over zero leaves a gap in the
        // shifts: the factor 101 gives rows with shifts 0 and 2.
        if (second[place] != 0 || second.size() == 1) {
            std::string row;
            ToBase(static_cast<std::int32_t>(first * second[place]), base, row);
            rows.push_back({Digits(row, base), place});
        }
    }
    const bool cut = rows.size() > static_cast<size_t>(kMostPartialProductsWritten);
    // A single row is the product itself and is not written a second time, so the column then has
    // just the operands and the answer.
    const size_t shown = rows.size() == 1 ? 0 : cut ? kPartialProductsWhenCut : rows.size();
    // The 3 stands for the two operands and the answer. The caller has made sure that there are at
    // least that many numbers, otherwise this unsigned subtraction would wrap.
    ASSERT_EQ(numbers.size() - 3, shown);
    const size_t width = solution.column.back().size();
    for (size_t row = 0; row < shown; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const std::string& line = solution.column[3 + row];
        EXPECT_EQ(Value(numbers[2 + row], base), first * second[rows[row].shift]);
        // In 1011 · 101 the column is 7 wide and the second row has shift 2, so its last digit
        // must be at index 7 - 1 - 2 = 4, as in "+1011  ".
        EXPECT_EQ(line.find_last_not_of(' '), width - 1 - rows[row].shift);
    }
    const std::vector<std::string> steps = StepTexts(solution);
    const auto header = std::find(steps.begin(), steps.end(),
                                  "Складываем частичные произведения столбиком, начиная с "
                                  "младшего (правого) разряда:");
    // The heading must be there for two or three rows and must be missing otherwise; when it is
    // there, the places start at the step after it.
    EXPECT_EQ(header != steps.end(), rows.size() >= 2 && rows.size() <= 3);
    if (header != steps.end()) {
        CheckColumnAddition(steps, static_cast<size_t>(header - steps.begin()) + 1, rows, base,
                            task.expectedAnswer);
    }
}

// What every solution must hold, whatever the numbers: its answer and its own arithmetic.
void CheckSolution(const Task& task) {
    // A failed ASSERT leaves only the function it stands in, so the caller goes on with its next
    // task; this trace tells which task a failure belongs to.
    SCOPED_TRACE("kind " + std::to_string(static_cast<int>(task.kind)) + ": " + task.firstOperand +
                 " " + task.secondOperand);
    const WorkedSolution solution = SolveTask(task);
    // The checks below also index the step before the last, which needs two steps to exist.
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
        // Leaves out the heading and the closing line that gathers the remainders; everything
        // between must be a division. For 6 in base 2 the dividends run 6, 3, 1 and the last
        // quotient is 0.
        for (size_t i = 1; i + 1 < steps.size(); ++i) {
            long long number = 0;
            long long divisor = 0;
            long long quotient = 0;
            long long remainder = 0;
            // The remainder stands behind a Russian word, so it is looked up apart from the sscanf
            // pattern. stoll stops before the bracket in "15 (F)" and so reads the decimal value.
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
        // The chain must go down to a zero quotient; stopping earlier would lose the top digits.
        EXPECT_EQ(dividend, 0);
        return;
    }
    if (family == TaskFamily::ToDecimal) {
        // The terms before the last line add up to the number, and they are the digits'
        // values: as many terms as digits that are not 0.
        const std::vector<std::string> steps = StepTexts(solution);
        // For 1011 this is "= 8 + 2 + 1": the powers are already multiplied out and the zero digit
        // has no term.
        const std::string& terms = steps[steps.size() - 2];
        ASSERT_EQ(terms.rfind("= ", 0), 0u) << terms;
        std::int64_t sum = 0;
        size_t count = 0;
        for (size_t at = 2; at < terms.size();) {
            // When no " + " is left, end is npos and the length end - at is still huge, so substr
            // takes the last term to the end of the line.
            const size_t end = terms.find(" + ", at);
            sum += std::stoll(terms.substr(at, end - at));
            ++count;
            at = end == std::string::npos ? terms.size() : end + 3;
        }
        EXPECT_EQ(sum, Value(task.expectedAnswer, 10));
        const size_t nonZero = static_cast<size_t>(std::count_if(
            task.firstOperand.begin(), task.firstOperand.end(), [](char c) { return c != '0'; }));
        // The number 0 has no digit other than 0 but is still written with one term.
        EXPECT_EQ(count, std::max<size_t>(nonZero, 1));
        EXPECT_TRUE(solution.column.empty());
        return;
    }
    // The column's own numbers: the operands at the top, the answer at the bottom and, for a
    // product, each row the first operand times one digit of the second.
    const std::vector<std::string> numbers = ColumnNumbers(solution);
    // Guards the indexing below and the subtraction of 3 in CheckProduct.
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(numbers[0], task.firstOperand);
    EXPECT_EQ(numbers[1], task.secondOperand);
    EXPECT_EQ(numbers.back(), task.expectedAnswer);
    const std::vector<std::string> steps = StepTexts(solution);
    if (family == TaskFamily::Sum) {
        CheckColumnAddition(
            steps, 1, {{Digits(task.firstOperand, base), 0}, {Digits(task.secondOperand, base), 0}},
            base, task.expectedAnswer);
    } else if (family == TaskFamily::Difference) {
        CheckColumnSubtraction(steps, task, base);
    } else {
        CheckProduct(solution, task, numbers);
    }
}

// Many random tasks of every kind, at every bound that matters, the largest included.
TEST(SolveTaskTest, EveryTaskEndsAtItsExpectedAnswer) {
    // Zero and a negative bound are included, so generated tasks must be solvable there too. Each
    // kind gets 12 bounds with 200 random tasks and one scripted task for each.
    const std::int32_t bounds[] = {-5, 0, 1, 2, 3, 6, 12, 100, 255, 4096, 99999, INT32_MAX - 1};
    // The fixed seed makes a failure come back on the next run. One source serves all kinds and
    // bounds in turn, so a change to their order or to the count changes the tasks that are drawn
    // after it.
    SeededRandomSource random(20261222);
    for (TaskKind kind : kAllKinds) {
        for (std::int32_t bound : bounds) {
            for (int i = 0; i < 200; ++i) {
                CheckSolution(GenerateTask(kind, bound, random));
            }
            // Made anew for every bound, so that nothing drawn for one bound affects the next.
            ScriptedRandom top;  // the largest numbers the bound allows
            CheckSolution(GenerateTask(kind, bound, top));
        }
    }
}

}  // namespace
}  // namespace radix
