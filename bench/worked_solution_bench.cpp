// Working a task through, against generating it: the review works a task through each time
// one is chosen, so the ratio says what a choice costs next to the generator.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/work/random_source.h"
#include "core/work/task_generator.h"
#include "core/work/worked_solution.h"

namespace {

using radix::TaskKind;
using Clock = std::chrono::steady_clock;

// The largest bound a work file can hold; base 2 gives the longest digit strings.
constexpr std::int32_t kMaxValue = INT32_MAX - 1;

void SolveTask(benchmark::State& state, TaskKind kind) {
    radix::SeededRandomSource random(20261222);
    std::vector<radix::Task> tasks;
    for (int i = 0; i < 1024; ++i) {
        tasks.push_back(radix::GenerateTask(kind, kMaxValue, random));
    }
    size_t next = 0;
    const Clock::time_point solveStart = Clock::now();
    for (auto _ : state) {
        radix::WorkedSolution solution = radix::SolveTask(tasks[next++ % tasks.size()]);
        benchmark::DoNotOptimize(solution);
    }
    const double solveSeconds = std::chrono::duration<double>(Clock::now() - solveStart).count();

    // The reference, in the same run: as many tasks generated.
    const Clock::time_point generateStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        radix::Task task = radix::GenerateTask(kind, kMaxValue, random);
        benchmark::DoNotOptimize(task);
    }
    const double generateSeconds =
        std::chrono::duration<double>(Clock::now() - generateStart).count();
    state.counters["times_generate"] = solveSeconds / generateSeconds;
}

BENCHMARK_CAPTURE(SolveTask, ToDecimal, TaskKind::BinToDec);
BENCHMARK_CAPTURE(SolveTask, FromDecimal, TaskKind::DecToBin);
BENCHMARK_CAPTURE(SolveTask, Sum, TaskKind::BinAdd);
BENCHMARK_CAPTURE(SolveTask, Difference, TaskKind::BinSub);
BENCHMARK_CAPTURE(SolveTask, Product, TaskKind::BinMul);

}  // namespace
