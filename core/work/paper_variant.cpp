#include "core/work/paper_variant.h"

#include "core/text/cp1251.h"
#include "core/work/task_texts.h"

namespace radix {
namespace {

constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Gives the largest value of every range, or, when `lowerSecond`, one less for the second
// draw: the operands that make a task of a kind least trivial under its bound.
class LargestDraws final : public RandomSource {
public:
    explicit LargestDraws(bool lowerSecond) : lowerSecond_(lowerSecond) {}
    std::int32_t Draw(std::int64_t range) override {
        const std::int64_t lower = lowerSecond_ && ++draws_ == 2 ? 2 : 1;
        return static_cast<std::int32_t>(range > lower ? range - lower : 0);
    }

private:
    bool lowerSecond_;
    int draws_ = 0;
};

}  // namespace

bool IsTrivialTask(const Task& task) {
    const std::string& first = task.firstOperand;
    const std::string& second = task.secondOperand;
    switch (FamilyOf(task.kind)) {
        case TaskFamily::ToDecimal:
        case TaskFamily::FromDecimal:
            return first.size() <= 1;
        case TaskFamily::Sum:
            return first == "0" || second == "0";
        case TaskFamily::Difference:
            return second == "0" || first == second;
        case TaskFamily::Product:
            return first == "0" || first == "1" || second == "0" || second == "1";
    }
    return false;
}

// The largest operands make the least trivial task, save that a difference of two largest
// ones is 0: there the second is taken one less.
bool AllowsNonTrivialTask(TaskKind kind, std::int32_t maxValue) {
    LargestDraws largest(FamilyOf(kind) == TaskFamily::Difference);
    return !IsTrivialTask(GenerateTask(kind, maxValue, largest));
}

std::string PaperInstruction(TaskKind kind) {
    if (kind == TaskKind::DecToHex) {
        return Utf8ToCp1251(
            "Переведите число в десятичной системе счисления в шестнадцатеричную систему "
            "счисления.");
    }
    return TextsOf(kind).instruction;
}

std::uint64_t SplitMix64RandomSource::Next() {
    state_ += kGamma;
    return Mix(state_);
}

std::int32_t SplitMix64RandomSource::Draw(std::int64_t range) {
    if (range <= 0) {
        return 0;
    }
    const auto span = static_cast<std::uint64_t>(range);
    // 2^64 mod span, in unsigned arithmetic: the outputs below it would favour the low values.
    const std::uint64_t threshold = (0 - span) % span;
    std::uint64_t x = Next();
    while (x < threshold) {
        x = Next();
    }
    return static_cast<std::int32_t>(x % span);
}

std::uint64_t VariantSeed(const WorkDefinition& work, std::int64_t number) {
    // NumberOfLine gives access for writing as well; a copy keeps `work` as it is.
    WorkDefinition numbers = work;
    std::uint64_t seed = 0;
    auto takeIn = [&seed](std::uint64_t value) { seed = Mix((seed ^ value) + kGamma); };
    for (int line = 0; line < kWorkFileNumberLineCount; ++line) {
        takeIn(static_cast<std::uint32_t>(NumberOfLine(numbers, line)));
    }
    takeIn(static_cast<std::uint64_t>(number));
    return seed;
}

std::int64_t VariantTaskCount(const WorkDefinition& work) {
    std::int64_t total = 0;
    for (std::int32_t count : work.taskCount) {
        total += count > 0 ? count : 0;
    }
    return total;
}

std::vector<Task> MakeVariant(const WorkDefinition& work, std::int64_t number) {
    std::vector<Task> tasks;
    const std::int64_t total = VariantTaskCount(work);
    if (total == 0 || total > kMostTasksPerVariant) {
        return tasks;
    }
    tasks.reserve(static_cast<size_t>(total));
    SplitMix64RandomSource random(VariantSeed(work, number));
    for (int index = 0; index < kTaskKindCount; ++index) {
        const auto kind = static_cast<TaskKind>(index + 1);
        const std::int32_t maxValue = work.maxValue[static_cast<size_t>(index)];
        const int mostDraws = AllowsNonTrivialTask(kind, maxValue) ? kMostDrawsOfAPaperTask : 1;
        const std::string instruction = PaperInstruction(kind);
        for (std::int32_t i = 0; i < work.taskCount[static_cast<size_t>(index)]; ++i) {
            Task task = GenerateTask(kind, maxValue, random);
            for (int draw = 1; draw < mostDraws && IsTrivialTask(task); ++draw) {
                task = GenerateTask(kind, maxValue, random);
            }
            task.instruction = instruction;
            tasks.push_back(std::move(task));
        }
    }
    return tasks;
}

}  // namespace radix
