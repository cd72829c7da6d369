#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "bench/temp_folder.h"
#include "core/run/run_report.h"
#include "core/run/work_run.h"
#include "core/text/cp1251.h"

namespace {

// Every append is flushed to disk, so a few hundred of them already take a while.
constexpr int kAppendIterations = 200;

radix::WorkRun FinishedRun(const std::string& resultFileName) {
    radix::WorkRun run;
    run.definition.taskCount.fill(2);
    run.definition.maxValue.fill(4095);
    run.definition.gradeThreshold = {27, 22, 15, 8};
    run.definition.resultFileName = resultFileName;
    run.currentKind = radix::kEndOfWork;
    run.answeredCount = 30;
    run.correctCount = 24;
    run.workFileName = radix::Utf8ToCp1251("/home/teacher/Работы/контрольная 7А.exm");
    run.workLoaded = true;
    return run;
}

radix::StudentInfo Student() {
    return {radix::Utf8ToCp1251("Иванова"), radix::Utf8ToCp1251("Мария"),
            radix::Utf8ToCp1251("7А")};
}

// Appending must cost the same on a file that has gathered a whole school year of reports as
// on a new one: the report is appended, never rewritten with what came before.
void WriteResultReport(benchmark::State& state, off_t startSize) {
    radix::bench::TempFolder folder;
    if (!folder.valid()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    const std::string path = folder.PathOf("result.dat");
    const radix::WorkRun run = FinishedRun(radix::Utf8ToCp1251(path));
    const radix::StudentInfo student = Student();

    // Real reports, flushed before timing so that no iteration pays for writing them.
    const std::string block = radix::FormatResultReport(run, student);
    std::string content;
    content.reserve(static_cast<size_t>(startSize) + block.size());
    while (static_cast<off_t>(content.size()) < startSize) {
        content += block;
    }
    if (!radix::bench::WriteFileSynced(path, content)) {
        state.SkipWithError("cannot write the result file");
        return;
    }
    const auto size = static_cast<off_t>(content.size());
    content = std::string();
    state.counters["start_MiB"] = static_cast<double>(size) / (1 << 20);

    for (auto _ : state) {
        try {
            radix::WriteResultReport(run, student);
        } catch (const radix::ResultReportError& error) {
            state.SkipWithError(error.what());
            break;
        }
        // Back to the starting size, so every iteration appends onto the same file.
        state.PauseTiming();
        if (::truncate(path.c_str(), size) != 0) {
            state.SkipWithError("cannot cut the result file back");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(WriteResultReport, EmptyFile, off_t{0})
    ->Iterations(kAppendIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WriteResultReport, 100MiB, off_t{100} << 20)
    ->Iterations(kAppendIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
