/*
 * Builds the task list of a variant from a work definition and a number. MakeVariant checks the
 * total count, seeds one SplitMix64 generator through VariantSeed and passes it to GenerateTask
 * for task after task. Seeding and drawing share Mix and kGamma, so a change to either alters the
 * variants already printed.
 */
#include "paper_variant.h"

namespace radix {
namespace {

constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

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
    // For a range of 10 the threshold is 6: outputs 0 to 5 are drawn again, and the count of those
    // left is a multiple of 10.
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
    // Each step mixes the seed so far, so the order of the values matters as well as the values.
    auto takeIn = [&seed](std::uint64_t value) { seed = Mix((seed ^ value) + kGamma); };
    for (int line = 0; line < kWorkFileNumberLineCount; ++line) {
        // Through 32 bits first, so that -1 enters as 0xFFFFFFFF and not as 64 set bits.
        takeIn(static_cast<std::uint32_t>(NumberOfLine(numbers, line)));
    }
    takeIn(static_cast<std::uint64_t>(number));
    return seed;
}

std::int64_t VariantTaskCount(const WorkDefinition& work) {
    std::int64_t total = 0;
    for (std::int32_t count : work.taskCount) {
        // A negative count must not cancel others: 5 and -3 total 5, as the loop in MakeVariant
        // makes them.
        total += count > 0 ? count : 0;
    }
    return total;
}

std::vector<Task> MakeVariant(const WorkDefinition& work, std::int64_t number) {
    std::vector<Task> tasks;
    const std::int64_t total = VariantTaskCount(work);
    // Checked before reserve, so an oversized count takes no memory.
    if (total == 0 || total > kMostTasksPerVariant) {
        return tasks;
    }
    tasks.reserve(static_cast<size_t>(total));
    SplitMix64RandomSource random(VariantSeed(work, number));
    for (int index = 0; index < kTaskKindCount; ++index) {
        const auto kind = static_cast<TaskKind>(index + 1);
        for (std::int32_t i = 0; i < work.taskCount[static_cast<size_t>(index)]; ++i) {
            tasks.push_back(GenerateTask(kind, work.maxValue[static_cast<size_t>(index)], random));
        }
    }
    return tasks;
}

}  // namespace radix
