#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "bench/temp_folder.h"
#include "core/text/cp1251.h"
#include "core/work/work_file.h"

namespace {

// A work as a teacher writes it: a few tasks of every kind, varied bounds, four thresholds.
std::string TypicalWorkFile() {
    constexpr int kCounts[] = {3, 3, 2, 2, 2, 2, 3, 3, 2, 2, 2, 1, 2, 2, 1};
    constexpr int kBounds[] = {255, 255,   4095,  4095, 65535, 65535, 1023, 1023,
                               255, 32767, 32767, 4095, 99999, 99999, 65535};
    std::string text;
    for (int kind = 0; kind < radix::kTaskKindCount; ++kind) {
        text += std::to_string(kCounts[kind]) + "\r\n";
        text += std::to_string(kBounds[kind]) + "\r\n";
    }
    text += "30\r\n24\r\n17\r\n10\r\n";
    text += "result.dat\r\n";
    return text;
}

void ReadWorkFile(benchmark::State& state) {
    radix::bench::TempFolder folder;
    if (!folder.valid()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    const std::string path = folder.PathOf("typical.exm");
    const std::string content = TypicalWorkFile();
    if (!radix::bench::WriteSparseFile(path, content, static_cast<off_t>(content.size()))) {
        state.SkipWithError("cannot write the work file");
        return;
    }
    const std::string name = radix::Utf8ToCp1251(path);
    for (auto _ : state) {
        radix::WorkDefinition definition;
        if (!radix::ReadWorkFile(radix::HostPath(name), definition)) {
            state.SkipWithError("the typical work file was rejected");
            break;
        }
        benchmark::DoNotOptimize(definition);
    }
}
BENCHMARK(ReadWorkFile);

// The first bytes of an MP4 video: what a student gets when picking the wrong file.
constexpr unsigned char kVideoHeader[] = {
    0x00, 0x00, 0x00, 0x20, 'f', 't', 'y', 'p', 'i',  's',  'o',  'm',  0x00, 0x00, 0x02, 0x00,
    'i',  's',  'o',  'm',  'i', 's', 'o', '2', 'a',  'v',  'c',  '1',  'm',  'p',  '4',  '1',
    0x00, 0x00, 0x00, 0x08, 'f', 'r', 'e', 'e', 0x00, 0x3C, 0x1A, 0x7D, 'm',  'd',  'a',  't',
};

// The same start at several sizes: the reader gives up at the first byte, so the time must not
// grow with the size; past the reader's first buffer it should not change at all.
void RejectVideoFile(benchmark::State& state, off_t size) {
    radix::bench::TempFolder folder;
    if (!folder.valid()) {
        state.SkipWithError(folder.error().c_str());
        return;
    }
    const std::string path = folder.PathOf("lesson.mp4");
    const std::string_view head(reinterpret_cast<const char*>(kVideoHeader), sizeof kVideoHeader);
    if (!radix::bench::WriteSparseFile(path, head, size)) {
        state.SkipWithError("cannot write the video file");
        return;
    }
    const std::string name = radix::Utf8ToCp1251(path);
    radix::WorkDefinition definition = radix::DefaultWorkDefinition();
    for (auto _ : state) {
        if (radix::ReadWorkFile(radix::HostPath(name), definition)) {
            state.SkipWithError("a video file was taken for a work file");
            break;
        }
        benchmark::DoNotOptimize(definition);
    }
}
BENCHMARK_CAPTURE(RejectVideoFile, 1KiB, off_t{1} << 10);
BENCHMARK_CAPTURE(RejectVideoFile, 1MiB, off_t{1} << 20);
BENCHMARK_CAPTURE(RejectVideoFile, 1GiB, off_t{1} << 30);

}  // namespace
