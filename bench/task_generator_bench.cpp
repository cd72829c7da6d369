#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/work/random_source.h"
#include "core/work/task_generator.h"

namespace {

using radix::TaskKind;

// The largest bound a teacher typically sets; the operands then run to five decimal digits.
constexpr std::int32_t kMaxValue = 99999;

// One kind per family, all in base 2: the longest digit strings, and the families compare on
// equal terms.
void GenerateTask(benchmark::State& state, TaskKind kind) {
    radix::SeededRandomSource random(20240901);
    for (auto _ : state) {
        radix::Task task = radix::GenerateTask(kind, kMaxValue, random);
        benchmark::DoNotOptimize(task);
    }
}

BENCHMARK_CAPTURE(GenerateTask, ToDecimal, TaskKind::BinToDec);
BENCHMARK_CAPTURE(GenerateTask, FromDecimal, TaskKind::DecToBin);
BENCHMARK_CAPTURE(GenerateTask, Sum, TaskKind::BinAdd);
BENCHMARK_CAPTURE(GenerateTask, Difference, TaskKind::BinSub);
BENCHMARK_CAPTURE(GenerateTask, Product, TaskKind::BinMul);

}  // namespace
