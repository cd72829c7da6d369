// The time of one report append, through the program's own append, against a plain
// open/write/fsync/close of the same block, in turn, in a given folder (a local disk or a
// share's mount), for bench/share_append.sh.
// Usage: share_append FOLDER [APPENDS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/host_path.h"
#include "core/result_report.h"
#include "core/work_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The yardstick: the old program's append, without lock or check.
bool PlainAppend(const std::string& path, const std::string& block) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    bool written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && synced;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: share_append FOLDER [APPENDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int appends = argc == 3 ? std::atoi(argv[2]) : 200;
    radix::WorkRun run;
    run.workFileName = "bench.exm";
    run.answeredCount = 12;
    run.correctCount = 9;
    const std::string block = radix::FormatResultReport(
        run,
        {radix::Utf8ToCp1251("Иванов"), radix::Utf8ToCp1251("Пётр"), radix::Utf8ToCp1251("7А")});
    const std::string reference = folder + "/reference.res";
    const radix::HostPath results(folder + "/append.res");

    std::vector<double> plainTimes, appendTimes;
    // In turn, so that the share's ups and downs fall on both alike.
    for (int i = 0; i < appends; ++i) {
        Clock::time_point start = Clock::now();
        if (!PlainAppend(reference, block)) {
            std::perror("plain append");
            return 1;
        }
        plainTimes.push_back(Microseconds(start));
        start = Clock::now();
        try {
            radix::AppendResultBlock(results, block);
        } catch (const radix::ResultReportError& error) {
            std::fprintf(stderr, "append failed: %s\n", radix::Cp1251ToUtf8(error.what()).c_str());
            return 1;
        }
        appendTimes.push_back(Microseconds(start));
    }
    double plain = Median(plainTimes), append = Median(appendTimes);
    std::printf(
        "%-8s one report append %9.1f us, plain open/write/fsync/close %9.1f us, "
        "ratio %5.2f (medians of %d)\n",
        std::getenv("RADIX_SHARE_KIND") ? std::getenv("RADIX_SHARE_KIND") : "folder", append, plain,
        append / plain, appends);
    ::unlink(reference.c_str());
    ::unlink(results.c_str());
    return 0;
}
