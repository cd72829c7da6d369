// The time of one report, through the program's own save, against a plain
// create/write/fsync/close of a new file holding the same block in the same folder, on each
// folder given (a local disk, a tmpfs, a share's mount), in turn, in one run; for
// bench/share_append.sh. Prints each folder's ratio beside its goal.
// Usage: share_append [--reports N] KIND=FOLDER...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/host_path.h"
#include "core/run/run_report.h"
#include "core/run/work_run.h"
#include "core/text/cp1251.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The yardstick: the least a program can do to put a block on disk as a file of its own.
bool PlainWrite(const std::string& path, const std::string& block) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool written = ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && synced;
}

// A share must come within twice the plain write, a local disk within a fifth more.
double Goal(const std::string& kind) {
    return kind == "smb" || kind == "sshfs" ? 2.0 : 1.2;
}

bool Measure(const std::string& kind, const std::string& folder, int reports,
             const std::string& block) {
    const std::string plainFolder = folder + "/plain";
    const radix::HostPath results(folder + "/bench.res");
    if (::mkdir(plainFolder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(plainFolder.c_str());
        return false;
    }
    std::vector<double> plainTimes, reportTimes;
    std::vector<std::string> plainFiles;
    const char* road = "?";
    // In turn, so that the share's ups and downs fall on both alike.
    for (int i = 0; i < reports; ++i) {
        plainFiles.push_back(plainFolder + "/" + std::to_string(i) + ".txt");
        Clock::time_point start = Clock::now();
        if (!PlainWrite(plainFiles.back(), block)) {
            std::perror("plain write");
            return false;
        }
        plainTimes.push_back(Microseconds(start));
        start = Clock::now();
        try {
            road = radix::AppendResultBlock(results, block).inReportFolder ? "report folder"
                                                                           : "result file";
        } catch (const radix::ResultReportError& error) {
            std::fprintf(stderr, "report failed: %s\n", radix::Cp1251ToUtf8(error.what()).c_str());
            return false;
        }
        reportTimes.push_back(Microseconds(start));
    }
    const double plain = Median(plainTimes), report = Median(reportTimes);
    const double ratio = report / plain, goal = Goal(kind);
    std::printf(
        "%-6s one report %9.1f us (%s), plain create/write/fsync/close %9.1f us, ratio %5.2f, "
        "goal %.1f: %s (medians of %d)\n",
        kind.c_str(), report, road, plain, ratio, goal, ratio <= goal ? "met" : "NOT met", reports);
    for (const std::string& file : plainFiles) {
        ::unlink(file.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int reports = 200;
    std::vector<std::pair<std::string, std::string>> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (arg == "--reports" && i + 1 < argc) {
            reports = std::atoi(argv[++i]);
        } else if (equals != std::string::npos && equals > 0) {
            folders.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
        } else {
            folders.clear();
            break;
        }
    }
    if (folders.empty() || reports < 1) {
        std::fprintf(stderr, "usage: share_append [--reports N] KIND=FOLDER...\n");
        return 2;
    }
    radix::WorkRun run;
    run.workFileName = "bench.exm";
    run.answeredCount = 12;
    run.correctCount = 9;
    const std::string block = radix::FormatResultReport(
        run,
        {radix::Utf8ToCp1251("Иванов"), radix::Utf8ToCp1251("Пётр"), radix::Utf8ToCp1251("7А")});
    bool measured = true;
    for (const auto& [kind, folder] : folders) {
        measured = Measure(kind, folder, reports, block) && measured;
    }
    return measured ? 0 : 1;
}
