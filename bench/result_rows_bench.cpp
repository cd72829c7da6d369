// Writing the table's and the CSV's rows of reports, against copying the same texts' bytes as
// they are, in one run: the ratio is what converting, escaping and padding add to the bytes;
// in the program's steps and a byte at a time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/results/result_cells.h"
#include "core/text/cp1251.h"

namespace {

// Reports as a class's result file holds them: Russian names, with "ё" among them, classes of
// a digit or two and a letter, and a work file's path partly in Russian.
std::vector<radix::ResultRecord> Reports() {
    const char* surnames[] = {"Иванов",  "Смирнова", "Ким",      "Петрова", "Кузнецов",
                              "Попова",  "Соколов",  "Лебедева", "Козлов",  "Новикова",
                              "Морозов", "Волкова",  "Алексеев", "Сёмина",  "Ёлкин"};
    const char* firstNames[] = {"Пётр", "Мария", "Алексей", "Анна", "Иван", "Алёна", "Фёдор"};
    const char* classes[] = {"7А", "7Б", "8В", "10А", "11Б"};
    const char* workFiles[] = {"/home/teacher/works/урок 5.exm", "/home/teacher/works/test1.exm",
                               "/mnt/class/работы/контрольная 2.exm"};
    std::vector<radix::ResultRecord> reports(4096);
    // The strides 7 and 3 share no factor with the 15 surnames and 7 first names, so a pair of
    // names repeats only after 105 reports, while the class changes every 25 and the work file
    // every 75. Report 26 gets surname 182 % 15 = 2, "Ким", first name 78 % 7 = 1, "Мария", and
    // class 1, "7Б".
    for (std::size_t index = 0; index < reports.size(); ++index) {
        radix::ResultRecord& report = reports[index];
        report.student = {radix::Utf8ToCp1251(surnames[index * 7 % std::size(surnames)]),
                          radix::Utf8ToCp1251(firstNames[index * 3 % std::size(firstNames)]),
                          radix::Utf8ToCp1251(classes[index / 25 % std::size(classes)])};
        report.workFileName = radix::Utf8ToCp1251(workFiles[index / 75 % std::size(workFiles)]);
        report.answeredCount = 20;
        // Stays within 0 to 20, so never above the answered count; the grade below cycles through
        // 1 to 5 and is not worked out from it.
        report.correctCount = static_cast<std::int32_t>(index * 13 % 21);
        report.grade = static_cast<std::int32_t>(1 + index % 5);
    }
    return reports;
}

// Each iteration times the rows and then the copy over the same views and buffer, so the machine's
// ups and downs fall on both. The pointer writeRow returns is where the next row starts.
template <typename WriteRow>
void RowsAgainstCopy(benchmark::State& state, WriteRow writeRow) {
    const std::vector<radix::ResultRecord> reports = Reports();
    std::vector<radix::ResultRecordView> views;
    for (const radix::ResultRecord& report : reports) {
        views.push_back(radix::ViewOf(report));
    }
    // The writers are given no end of the buffer, so 512 bytes a row must cover what they write;
    // longer texts or wider columns need this checked again.
    std::vector<char> out(views.size() * 512);
    using Clock = std::chrono::steady_clock;
    Clock::duration rows{}, copies{};
    for (auto _ : state) {
        const auto start = Clock::now();
        char* at = out.data();
        for (const radix::ResultRecordView& view : views) {
            at = writeRow(view, at);
        }
        benchmark::DoNotOptimize(at);
        const auto written = Clock::now();
        at = out.data();
        for (const radix::ResultRecordView& view : views) {
            for (std::string_view text :
                 {view.surname, view.firstName, view.classGroup, view.workFileName}) {
                std::memcpy(at, text.data(), text.size());
                at += text.size();
            }
        }
        benchmark::DoNotOptimize(at);
        // Makes the copied bytes count as used; without it the compiler could drop copies that
        // nothing reads.
        benchmark::ClobberMemory();
        copies += Clock::now() - written;
        rows += written - start;
    }
    const double perRow = std::chrono::duration<double, std::nano>(rows).count() /
                          static_cast<double>(state.iterations() * views.size());
    state.counters["ns_per_row"] = perRow;
    // Both sums cover the same rows, so they divide directly; the floor of one tick avoids
    // dividing by zero.
    state.counters["ratio_to_copy"] = static_cast<double>(rows.count()) /
                                      static_cast<double>(std::max<Clock::rep>(copies.count(), 1));
}

// The rows as the program writes them, and a byte at a time, the form on every architecture.
void TableRows(benchmark::State& state, radix::CellSteps steps) {
    radix::ResultTableWidths widths = {9, 8, 5, 36, 7, 6, 6};
    RowsAgainstCopy(state, [&widths, steps](const radix::ResultRecordView& view, char* at) {
        return radix::WriteTableRow(view, widths, at, steps);
    });
}

void CsvRows(benchmark::State& state, radix::CellSteps steps) {
    RowsAgainstCopy(state, [steps](const radix::ResultRecordView& view, char* at) {
        return radix::WriteCsvRow(view, ',', at, steps);
    });
}

}  // namespace

BENCHMARK_CAPTURE(TableRows, vectors, radix::CellSteps::Vectors);
BENCHMARK_CAPTURE(TableRows, bytes, radix::CellSteps::Bytes);
BENCHMARK_CAPTURE(CsvRows, vectors, radix::CellSteps::Vectors);
BENCHMARK_CAPTURE(CsvRows, bytes, radix::CellSteps::Bytes);
