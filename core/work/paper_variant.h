// Paper variants of a work: the same tasks for variant N of a work on any machine, from a
// generator and a seed that never change.
#pragma once

#include <cstdint>
#include <vector>

#include "core/work/random_source.h"
#include "core/work/task_generator.h"
#include "core/work/work_definition.h"

namespace radix {

/// SplitMix64 (Steele, Lea and Flood, 2014, in the form of Vigna's splitmix64.c): the state
/// grows by 0x9E3779B97F4A7C15 at each step and is mixed by
///   z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9; z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
///   z ^ (z >> 31).
/// `Draw` keeps a 64-bit output x only when x >= 2^64 mod range and gives x mod range, so every
/// value of the range is equally likely and no library's distribution enters the result: a
/// paper variant stays the same in later versions of the program and its libraries.
class SplitMix64RandomSource final : public RandomSource {
public:
    explicit SplitMix64RandomSource(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next();
    std::int32_t Draw(std::int64_t range) override;

private:
    std::uint64_t state_;
};

/// The seed of variant `number` of a work: starting from 0, each of the 34 numbers of lines 1
/// to 34 of the work file (in file order, as unsigned 32-bit two's complement) and then the
/// variant number (as unsigned 64-bit) is taken in by seed <- SplitMix64 step of (seed ^ value),
/// the step being one state increment and the mix above. The result file name does not enter.
std::uint64_t VariantSeed(const WorkDefinition& work, std::int64_t number);

/// The most tasks one paper variant holds: 999 of each kind, the most the administration
/// window's count fields take.
inline constexpr std::int64_t kMostTasksPerVariant = 999 * kTaskKindCount;

/// The largest variant number: the first of a printout and the one `radix-tool variant` shows.
inline constexpr std::int64_t kMostVariantNumber = 999999;

/// How many tasks a variant of `work` has: the counts above 0, summed.
std::int64_t VariantTaskCount(const WorkDefinition& work);

/// Whether a task asks for next to nothing: a number of one digit to convert, an addend 0, a
/// subtrahend 0 or equal to the number it is taken from, a factor 0 or 1.
bool IsTrivialTask(const Task& task);

/// Whether `maxValue` lets the generator make a task of `kind` that is not trivial.
bool AllowsNonTrivialTask(TaskKind kind, std::int32_t maxValue);

/// The instruction of `kind` as paper prints it. The screen keeps the text it has always shown,
/// whose kind 6 reads "в шестнадцатеричной систему"; paper says "в шестнадцатеричную систему".
std::string PaperInstruction(TaskKind kind);

/// The most draws of one paper task; past it the last draw stands, trivial or not. With a
/// bound that allows another task, a trivial draw is at most 16 in 17 likely, so the limit is
/// never met in practice.
inline constexpr int kMostDrawsOfAPaperTask = 1000;

/// The tasks of variant `number`, in the order a run gives them: kinds 1 to 15, `taskCount` of
/// each (none for a count of 0 or less), from the generator fed by SplitMix64 seeded with
/// `VariantSeed`. A trivial task is drawn again, from the same source, while its kind's
/// `maxValue` allows another, so every variant is as hard as the next; the instructions are
/// `PaperInstruction`. Empty when the work has no tasks or more than `kMostTasksPerVariant`.
std::vector<Task> MakeVariant(const WorkDefinition& work, std::int64_t number);

}  // namespace radix
