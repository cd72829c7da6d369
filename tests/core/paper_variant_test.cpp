#include "core/paper_variant.h"

#include <gtest/gtest.h>

#include <set>

#include "core/task_texts.h"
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
         {"1001110 = 78", "11100010 = 226", "10010 110000 = 1000010"}},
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
        EXPECT_EQ(task.instruction, TextsOf(task.kind).instruction);
    }

    // A count that no window could type makes no paper variant at all.
    work.taskCount[KindIndex(TaskKind::BinAdd)] = 2000000000;
    EXPECT_GT(VariantTaskCount(work), kMostTasksPerVariant);
    EXPECT_TRUE(MakeVariant(work, 1).empty());
}

}  // namespace
}  // namespace radix
