// Writes a result file of at least the given size, made of report blocks from the program's
// own report writer, for bench/results.sh.
// Usage: make_result_file PATH MEBIBYTES
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/run/run_report.h"
#include "core/text/cp1251.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_result_file PATH MEBIBYTES\n");
        return 2;
    }
    const long long wanted = std::atoll(argv[2]) * 1024 * 1024;
    const std::vector<std::string> surnames = {"Иванов",   "Смирнова", "Ким",     "Петрова",
                                               "Кузнецов", "Попова",   "Соколов", "Лебедева"};
    const std::vector<std::string> firstNames = {"Пётр", "Мария", "Алексей", "Анна", "Иван"};
    const std::vector<std::string> classes = {"7А", "7Б", "8В", "10А"};
    const std::vector<std::string> works = {"/home/teacher/works/урок 5.exm",
                                            "/home/teacher/works/test1.exm"};
    // A few hundred distinct blocks, repeated: the writer is not what is measured.
    std::vector<std::string> blocks;
    for (int index = 0; index < 320; ++index) {
        radix::WorkRun run;
        run.workLoaded = true;
        run.workFileName = radix::Utf8ToCp1251(works[index % works.size()]);
        run.definition.resultFileName = "result.dat";
        run.definition.gradeThreshold = {18, 15, 10, 5};
        run.answeredCount = 20;
        run.correctCount = index % 21;
        radix::StudentInfo student{radix::Utf8ToCp1251(surnames[index % surnames.size()]),
                                   radix::Utf8ToCp1251(firstNames[index % firstNames.size()]),
                                   radix::Utf8ToCp1251(classes[index % classes.size()])};
        blocks.push_back(radix::FormatResultReport(run, student));
    }
    std::ofstream out(argv[1], std::ios::binary);
    long long written = 0;
    long long count = 0;
    std::string chunk;
    while (written < wanted) {
        chunk.clear();
        for (int index = 0; index < 1000 && written < wanted; ++index, ++count) {
            const std::string& block = blocks[static_cast<std::size_t>(count) % blocks.size()];
            chunk += block;
            written += static_cast<long long>(block.size());
        }
        out << chunk;
    }
    out.close();
    // On disk before it is measured: pages still being written back slow the first readings
    // of it by half, and not every time alike.
    const int made = ::open(argv[1], O_RDONLY);
    const bool synced = made >= 0 && ::fsync(made) == 0;
    if (made >= 0) {
        ::close(made);
    }
    if (!out || !synced) {
        std::fprintf(stderr, "make_result_file: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%lld blocks, %lld bytes\n", count, written);
    return 0;
}
