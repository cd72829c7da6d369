// Where the time of reading a result file goes: the same file read plainly, read and parsed,
// and read, parsed and its texts converted as the table converts them, each timed on its own, so
// that bench/results.sh can set them beside the whole `radix-tool results` run. Then, for each
// count of parse workers named, the table's rows written on that many, as radix-tool writes
// them: more workers than cores shows what crowding the cores costs. Usage:
// result_stages PATH [RUNS [WORKERS...]]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/results/result_cells.h"
#include "core/results/result_file.h"
#include "tool/result_table.h"

namespace {

// Reads the file in the reader's chunks and only counts line feeds, as `wc -l` does.
long long ReadOnly(const char* path) {
    constexpr std::size_t kChunk = 64 * 1024;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    long long lines = 0;
    for (ssize_t got; (got = ::read(fd, buffer.get(), kChunk)) > 0;) {
        for (const char* at = buffer.get();
             (at = static_cast<const char*>(std::memchr(
                  at, '\n', static_cast<std::size_t>(buffer.get() + got - at)))) != nullptr;
             ++at) {
            ++lines;
        }
    }
    ::close(fd);
    return lines;
}

struct Counting : radix::ResultFileVisitor {
    long long records = 0;
    void OnRecord(const radix::ResultRecordView&) override { ++records; }
    void OnProblem(const radix::ResultFileProblem&) override {}
};

// Converts the texts as the table does (code page and escapes), and drops them.
struct Converting : radix::ResultFileVisitor {
    std::string text;
    long long bytes = 0;
    void OnRecord(const radix::ResultRecordView& record) override {
        for (std::string_view value :
             {record.surname, record.firstName, record.classGroup, record.workFileName}) {
            text.clear();
            radix::AppendTerminalText(value, text);
            bytes += static_cast<long long>(text.size());
        }
    }
    void OnProblem(const radix::ResultFileProblem&) override {}
};

// Writes the table as radix-tool does, to a stream that drops it: the records one by one, or,
// read with the table as the reading's format, the rows its workers wrote.
struct Tabulating : radix::ResultFileVisitor {
    struct Dropping : std::streambuf {
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    } dropping;
    std::ostream out{&dropping};
    radix::tool::ResultTable table{out};
    void OnRecord(const radix::ResultRecordView& record) override { table.Add(record); }
    void OnRows(std::string_view rows, const radix::ResultGradeCounts&) override {
        table.AddRows(rows);
    }
    void OnProblem(const radix::ResultFileProblem&) override {}
};

double MedianMilliseconds(int runs, const std::function<void()>& stage) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        auto begin = std::chrono::steady_clock::now();
        stage();
        auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: result_stages PATH [RUNS [WORKERS...]]\n");
        return 2;
    }
    const char* path = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const radix::HostPath host(path);
    radix::FileFailure failure;
    double read = MedianMilliseconds(runs, [&] { ReadOnly(path); });
    // The whole file in order on this thread, as a file too small to split is read.
    const radix::ResultReading inOrder{.workers = 1, .segmentSize = UINT64_MAX};
    double parse = MedianMilliseconds(runs, [&] {
        Counting counting;
        radix::ReadResultFile(host, counting, failure, inOrder);
    });
    double oneWorker = MedianMilliseconds(runs, [&] {
        Counting counting;
        radix::ReadResultFile(host, counting, failure, {.workers = 1});
    });
    double workers = MedianMilliseconds(runs, [&] {
        Counting counting;
        radix::ReadResultFile(host, counting, failure);
    });
    double convert = MedianMilliseconds(runs, [&] {
        Converting converting;
        radix::ReadResultFile(host, converting, failure);
    });
    double tabulated = MedianMilliseconds(runs, [&] {
        Tabulating tabulating;
        radix::ReadResultFile(host, tabulating, failure);
        tabulating.table.Finish();
    });
    std::printf("read (and count line feeds)          %8.1f ms\n", read);
    std::printf("read and parse in order, one thread  %8.1f ms  (parse %.1f ms)\n", parse,
                parse - read);
    std::printf("read and parse on one worker and here %7.1f ms  (given here)\n", oneWorker);
    std::printf("read and parse on every core         %8.1f ms  (given here)\n", workers);
    std::printf("the same, the texts converted        %8.1f ms  (code page and escapes %.1f ms)\n",
                convert, convert - workers);
    std::printf("the same, the table made             %8.1f ms  (table %.1f ms beyond parsing)\n",
                tabulated, tabulated - workers);
    for (int index = 3; index < argc; ++index) {
        const auto count = static_cast<unsigned>(std::atoi(argv[index]));
        const double rows = MedianMilliseconds(runs, [&] {
            Tabulating tabulating;
            radix::ReadResultFile(
                host, tabulating, failure,
                {.workers = count, .segmentSize = 1024 * 1024, .format = &tabulating.table});
            tabulating.table.Finish();
        });
        std::printf("the table's rows written on %2u workers %7.1f ms\n", count, rows);
    }
    return 0;
}
