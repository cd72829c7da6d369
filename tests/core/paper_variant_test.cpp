#include "core/work/paper_variant.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/work/task_texts.h"
#include "test_support.h"

namespace radix {
namespace {

// The lesson work of the pictures: three conversions each way up to 255, five sums up to 100,
// thresholds 10, 8, 5 and 3.
WorkDefinition LessonWork() {
    WorkDefinition work = DefaultWorkDefinition();
    work.taskCount[KindIndex(TaskKind::BinToDec)] = 3;
    work.maxValue[KindIndex(TaskKind::BinToDec)] = 255;
    work.taskCount[KindIndex(TaskKind::DecToBin)] = 3;
    work.maxValue[KindIndex(TaskKind::DecToBin)] = 255;
    work.taskCount[KindIndex(TaskKind::BinAdd)] = 5;
    work.maxValue[KindIndex(TaskKind::BinAdd)] = 100;
    work.gradeThreshold = {10, 8, 5, 3};
    return work;
}

// One task of every kind at the largest bound five digits allow.
WorkDefinition EveryKindWork() {
    WorkDefinition work = DefaultWorkDefinition();
    work.taskCount.fill(1);
    work.maxValue.fill(99999);
    return work;
}

// The classroom work the paper was tried with: a conversion of each of the six kinds and the
// seven arithmetic kinds from binary sums to hexadecimal sums, all up to 255.
WorkDefinition MixedWork() {
    WorkDefinition work = DefaultWorkDefinition();
    for (int kind = 1; kind <= 13; ++kind) {
        work.taskCount[static_cast<size_t>(kind - 1)] = 1;
        work.maxValue[static_cast<size_t>(kind - 1)] = 255;
    }
    return work;
}

// The variant as the generator gave it before trivial draws were drawn again.
std::vector<Task> UnfairVariant(const WorkDefinition& work, std::int64_t number) {
    std::vector<Task> tasks;
    SplitMix64RandomSource random(VariantSeed(work, number));
    for (int index = 0; index < kTaskKindCount; ++index) {
        for (std::int32_t i = 0; i < work.taskCount[static_cast<size_t>(index)]; ++i) {
            tasks.push_back(GenerateTask(static_cast<TaskKind>(index + 1),
                                         work.maxValue[static_cast<size_t>(index)], random));
        }
    }
    return tasks;
}

int TrivialVariants(const WorkDefinition& work,
                    std::vector<Task> (*make)(const WorkDefinition&, std::int64_t)) {
    int trivial = 0;
    for (std::int64_t number = 1; number <= 500; ++number) {
        const std::vector<Task> tasks = make(work, number);
        trivial += std::any_of(tasks.begin(), tasks.end(), IsTrivialTask) ? 1 : 0;
    }
    return trivial;
}

std::string Shown(const Task& task) {
    return task.hasSecondOperand
               ? task.firstOperand + " " + task.secondOperand + " = " + task.expectedAnswer
               : task.firstOperand + " = " + task.expectedAnswer;
}

// The published first outputs of splitmix64.c from the state 0: the generator is the one its
// comment names, bit for bit.
TEST(PaperVariantTest, TheGeneratorIsSplitMix64) {
    SplitMix64RandomSource random(0);
    EXPECT_EQ(random.Next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(random.Next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(random.Next(), 0x06C45D188009454FULL);
}

TEST(PaperVariantTest, DrawStaysInItsRangeAndReachesBothEnds) {
    SplitMix64RandomSource random(7);
    EXPECT_EQ(random.Draw(0), 0);
    EXPECT_EQ(random.Draw(-3), 0);
    EXPECT_EQ(random.Draw(1), 0);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t value = random.Draw(10);
        ASSERT_GE(value, 0);
        ASSERT_LT(value, 10);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 10u);
    const std::int64_t widest = std::int64_t{INT32_MAX} + 1;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_LT(random.Draw(widest), widest);
    }
}

// Variant N of a work is the same on every run, on every machine and in later versions: a
// change of the generator, of its seeding or of the order of draws breaks this table.
TEST(PaperVariantTest, FixedWorksAndNumbersGiveTheseFirstTasks) {
    struct Case {
        const char* name;
        WorkDefinition work;
        std::int64_t number;
        // The first two tasks and the first arithmetic one: operands = expected answer.
        std::vector<std::string> first;
    };
    const Case cases[] = {
        {"LessonVariant1",
         LessonWork(),
         1,
         {"10110100 = 180", "10000011 = 131", "10110 10001 = 100111"}},
        {"LessonVariant2",
         LessonWork(),
         2,
         {"1001110 = 78", "11100010 = 226", "110000 100001 = 1010001"}},
        {"LessonVariant30", LessonWork(), 30, {"110 = 6", "1011000 = 88", "10101 100000 = 110101"}},
        {"EveryKindVariant1",
         EveryKindWork(),
         1,
         {"1010000001111101 = 41085", "67973 = 10000100110000101",
          "111000101100010 1010100110001001 = 10001101011101011"}},
        {"EveryKindVariant99999",
         EveryKindWork(),
         99999,
         {"1101101001001000 = 55880", "73897 = 10010000010101001",
          "101111001011100 101110111010011 = 1011110000101111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Task> tasks = MakeVariant(c.work, c.number);
        std::vector<std::string> first;
        ASSERT_GE(tasks.size(), 7u);
        first.push_back(Shown(tasks[0]));
        first.push_back(Shown(tasks[1]));
        first.push_back(Shown(tasks[6]));
        EXPECT_EQ(first, c.first);
    }
}

TEST(PaperVariantTest, AVariantIsTheSameInTwoRunsAndTheRunsOrder) {
    const WorkDefinition work = EveryKindWork();
    const std::vector<Task> once = MakeVariant(work, 17);
    EXPECT_EQ(MakeVariant(work, 17), once);
    ASSERT_EQ(once.size(), 15u);
    for (size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(static_cast<int>(once[i].kind), static_cast<int>(i) + 1);
    }
}

TEST(PaperVariantTest, DifferentNumbersAndDifferentWorksGiveDifferentTasks) {
    const WorkDefinition lesson = LessonWork();
    std::set<std::vector<std::string>> variants;
    for (std::int64_t number = 1; number <= 200; ++number) {
        std::vector<std::string> shown;
        for (const Task& task : MakeVariant(lesson, number)) {
            shown.push_back(Shown(task));
        }
        variants.insert(shown);
    }
    EXPECT_EQ(variants.size(), 200u);

    // Every one of the 34 numbers enters the seed; the result file name does not.
    const std::uint64_t seed = VariantSeed(lesson, 1);
    for (int line = 0; line < kWorkFileNumberLineCount; ++line) {
        WorkDefinition changed = lesson;
        ++NumberOfLine(changed, line);
        EXPECT_NE(VariantSeed(changed, 1), seed) << "line " << line + 1;
    }
    WorkDefinition renamed = lesson;
    renamed.resultFileName = "7b.dat";
    EXPECT_EQ(VariantSeed(renamed, 1), seed);
    EXPECT_EQ(MakeVariant(renamed, 1), MakeVariant(lesson, 1));
}

TEST(PaperVariantTest, CountsGiveTheTasksAndTheirBoundsHold) {
    WorkDefinition work = DefaultWorkDefinition();
    EXPECT_TRUE(MakeVariant(work, 1).empty());
    work.taskCount[KindIndex(TaskKind::OctToDec)] = 2;
    work.maxValue[KindIndex(TaskKind::OctToDec)] = 7;
    work.taskCount[KindIndex(TaskKind::HexMul)] = 3;
    work.maxValue[KindIndex(TaskKind::HexMul)] = 100;
    work.taskCount[KindIndex(TaskKind::BinSub)] = -4;  // none, as in a run
    const std::vector<Task> tasks = MakeVariant(work, 5);
    ASSERT_EQ(tasks.size(), 5u);
    EXPECT_EQ(tasks[0].kind, TaskKind::OctToDec);
    EXPECT_EQ(tasks[2].kind, TaskKind::HexMul);
    for (const Task& task : tasks) {
        EXPECT_LE(std::stoi(task.expectedAnswer, nullptr, task.kind == TaskKind::HexMul ? 16 : 10),
                  task.kind == TaskKind::HexMul ? 100 : 7);
    }

    // A count that no window could type makes no paper variant at all.
    work.taskCount[KindIndex(TaskKind::BinAdd)] = 2000000000;
    EXPECT_GT(VariantTaskCount(work), kMostTasksPerVariant);
    EXPECT_TRUE(MakeVariant(work, 1).empty());
}

TEST(PaperVariantTest, TrivialTasksAreNamedByTheirOperands) {
    struct Case {
        TaskKind kind;
        const char* first;
        const char* second;
        bool trivial;
    };
    const Case cases[] = {
        {TaskKind::BinToDec, "1", "", true},  {TaskKind::BinToDec, "10", "", false},
        {TaskKind::DecToHex, "9", "", true},  {TaskKind::DecToHex, "12", "", false},
        {TaskKind::HexToDec, "F", "", true},  {TaskKind::OctAdd, "0", "17", true},
        {TaskKind::OctAdd, "17", "0", true},  {TaskKind::OctAdd, "1", "1", false},
        {TaskKind::BinSub, "101", "0", true}, {TaskKind::BinSub, "101", "101", true},
        {TaskKind::BinSub, "0", "0", true},   {TaskKind::BinSub, "101", "1", false},
        {TaskKind::HexMul, "1", "AB", true},  {TaskKind::HexMul, "AB", "0", true},
        {TaskKind::HexMul, "10", "2", false},
    };
    for (const Case& c : cases) {
        Task task;
        task.kind = c.kind;
        task.firstOperand = c.first;
        task.secondOperand = c.second;
        task.hasSecondOperand = *c.second != '\0';
        EXPECT_EQ(IsTrivialTask(task), c.trivial) << c.first << " " << c.second;
    }
}

TEST(PaperVariantTest, TheBoundDecidesWhetherAnotherTaskExists) {
    struct Case {
        TaskKind kind;
        std::int32_t largestWithout;  // the largest bound that leaves only trivial tasks
    };
    // A product needs factors from 2 up, whose bound is the root of maxValue + 1, rounded.
    const Case cases[] = {{TaskKind::BinToDec, 1},  {TaskKind::OctToDec, 7},
                          {TaskKind::HexToDec, 15}, {TaskKind::DecToBin, 9},
                          {TaskKind::BinAdd, 3},    {TaskKind::OctSub, 1},
                          {TaskKind::HexMul, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_FALSE(AllowsNonTrivialTask(c.kind, -1));
        EXPECT_FALSE(AllowsNonTrivialTask(c.kind, c.largestWithout));
        EXPECT_TRUE(AllowsNonTrivialTask(c.kind, c.largestWithout + 1));
    }
}

// Over 500 variants of the classroom work the generator alone gives trivial tasks in a third
// of them; paper gives none, and a variant printed again is the same.
TEST(PaperVariantTest, PaperVariantsHoldNoTrivialTaskWhereTheBoundAllowsAnother) {
    const WorkDefinition mixed = MixedWork();
    const int before = TrivialVariants(mixed, UnfairVariant);
    const int after = TrivialVariants(mixed, MakeVariant);
    std::printf("trivial variants of 500: %d before, %d after\n", before, after);
    EXPECT_GT(before, 100);
    EXPECT_EQ(after, 0);
    for (std::int64_t number = 1; number <= 500; number += 37) {
        EXPECT_EQ(MakeVariant(mixed, number), MakeVariant(mixed, number));
    }

    // Bounds that leave no other task: the draws stand as they come.
    WorkDefinition small = DefaultWorkDefinition();
    small.taskCount[KindIndex(TaskKind::HexToDec)] = 5;
    small.maxValue[KindIndex(TaskKind::HexToDec)] = 15;
    small.taskCount[KindIndex(TaskKind::BinMul)] = 5;
    small.maxValue[KindIndex(TaskKind::BinMul)] = 3;
    EXPECT_EQ(MakeVariant(small, 4).size(), 10u);
    for (Task& task : MakeVariant(small, 4)) {
        EXPECT_TRUE(IsTrivialTask(task));
    }
    // Just above them the one harder task there is comes up every time.
    small.maxValue[KindIndex(TaskKind::HexToDec)] = 16;
    small.maxValue[KindIndex(TaskKind::BinMul)] = 6;
    for (const Task& task : MakeVariant(small, 4)) {
        EXPECT_EQ(task.firstOperand, "10");  // 16, or 2 times 2
    }
}

TEST(PaperVariantTest, PaperSaysShestnadtsaterichnuyuWhereTheScreenKeepsItsText) {
    const std::string screen = TextsOf(TaskKind::DecToHex).instruction;
    const std::string paper = PaperInstruction(TaskKind::DecToHex);
    EXPECT_NE(screen.find(Utf8ToCp1251("в шестнадцатеричной систему")), std::string::npos);
    EXPECT_NE(paper.find(Utf8ToCp1251("в шестнадцатеричную систему")), std::string::npos);
    for (int kind = 1; kind <= kTaskKindCount; ++kind) {
        if (kind != 6) {
            EXPECT_EQ(PaperInstruction(static_cast<TaskKind>(kind)),
                      TextsOf(static_cast<TaskKind>(kind)).instruction);
        }
    }
    for (const Task& task : MakeVariant(EveryKindWork(), 3)) {
        EXPECT_EQ(task.instruction, PaperInstruction(task.kind));
    }
}

}  // namespace
}  // namespace radix
