// The results window on large result files, in one run: the time until the table is shown
// against `radix-tool results --csv` on the same file, the window's peak memory; sorting and
// filtering on a file and on one ten times larger, as ratios of the large time to ten times
// the small one, each with the longest the window went without answering; and the longest
// the window goes without answering while another program holds a file's lock. With
// RADIX_OPEN_ONLY set in the environment, only the opening is measured, for a profiler.
// Usage: results_window_bench RADIX_TOOL MAKE_RESULT_FILE [SMALL_MIB [LARGE_MIB]]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "core/run/run_report.h"
#include "ui/common/qt_toolkit.h"
#include "ui/common/text.h"
#include "ui/results/result_file_follower.h"
#include "ui/results/results_filter.h"
#include "ui/results/results_main_window.h"
#include "ui/results/results_model.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a program to its end, its output thrown away; gives the wall time.
double RunSeconds(const std::vector<std::string>& command) {
    Clock::time_point start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        std::vector<char*> argv;
        for (const std::string& arg : command) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    double seconds = SecondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", command[0].c_str());
    }
    return seconds;
}

long ProcStatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

// Handles events until `done` holds; the longest stretch in milliseconds between two turns of
// a timer that asks to run every millisecond, which is how long the window did not answer.
double LongestGapMs(const std::function<bool()>& done, int mostMs = 60'000) {
    QElapsedTimer since, all;
    since.start();
    all.start();
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.start();
        if (done() || all.elapsed() > mostMs) {
            loop.quit();
        }
    });
    tick.start();
    loop.exec();
    return longest;
}

bool Settled(const radix::ui::ResultsMainWindow& window) {
    return !window.follower().busy() && !window.shown().busy();
}

// Shows the window on the file and waits until the table has been drawn.
double OpenSeconds(radix::ui::QtToolkit& toolkit, const std::string& file, long* peakGrowthKib) {
    long before = ProcStatusKib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    Clock::time_point start = Clock::now();
    radix::ui::QtPrinterDialog printerDialog;
    auto* window = new radix::ui::ResultsMainWindow(toolkit, printerDialog);
    window->show();
    window->OpenFiles({radix::HostPath(file)});
    // Each turn blocks until an event comes: a loop that polls would keep a core busy,
    // taking it from the reading it waits for.
    while (!Settled(*window)) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    window->repaint();
    QApplication::processEvents();
    double seconds = SecondsSince(start);
    if (peakGrowthKib != nullptr) {
        *peakGrowthKib = ProcStatusKib("VmHWM:") - before;
    }
    delete window;
    QApplication::processEvents();
    return seconds;
}

struct Timing {
    double ms = 0;
    double longestGapMs = 0;
};

// The time of an action until the view shows its outcome, and the longest the window went
// without answering meanwhile.
Timing Measure(radix::ui::ResultsMainWindow& window, const std::function<void()>& action) {
    Clock::time_point start = Clock::now();
    Timing timing;
    bool ran = false;
    QTimer::singleShot(0, &window, [&] {
        action();
        ran = true;
    });
    timing.longestGapMs = LongestGapMs([&] { return ran && Settled(window); });
    QApplication::processEvents();
    timing.ms = SecondsSince(start) * 1000;
    return timing;
}

const char* const kActions[] = {"sort by surname", "sort by percent, descending",
                                "filter by a class", "search in the names", "all rows again"};
constexpr int kActionCount = 5;

std::vector<Timing> SortAndFilter(radix::ui::QtToolkit& toolkit, const std::string& file,
                                  int* reports) {
    radix::ui::QtPrinterDialog printerDialog;
    radix::ui::ResultsMainWindow window(toolkit, printerDialog);
    window.show();
    window.OpenFiles({radix::HostPath(file)});
    LongestGapMs([&] { return Settled(window); });
    *reports = window.model().rowCount();
    auto* table = window.findChild<QTableView*>("reportTable");
    auto* classes = window.findChild<QComboBox*>("classFilter");
    auto* search = window.findChild<QLineEdit*>("nameSearch");
    using Model = radix::ui::ResultsModel;
    const std::function<void()> actions[kActionCount] = {
        [&] { table->sortByColumn(Model::kSurname, Qt::AscendingOrder); },
        [&] { table->sortByColumn(Model::kPercent, Qt::DescendingOrder); },
        [&] { classes->setCurrentIndex(1); },
        [&] { search->setText(QStringLiteral("ёлк")); },
        [&] {
            search->clear();
            classes->setCurrentIndex(0);
        },
    };
    std::vector<Timing> timings;
    for (const auto& action : actions) {
        timings.push_back(Measure(window, action));
    }
    return timings;
}

// Another process takes the file's lock as a student's program does, holds it for
// `holdMs` and appends a report before letting go. Gives its process number.
pid_t HoldLock(const std::string& file, int holdMs, const std::string& block) {
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open(file.c_str(), O_RDWR | O_APPEND);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_SETLKW, &lock) != 0) {
            ::_exit(1);
        }
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        ::usleep(static_cast<useconds_t>(holdMs) * 1000);
        (void)!::write(fd, block.data(), block.size());
        ::_exit(0);
    }
    char byte = 0;
    ::close(ready[1]);
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    return child;
}

void MeasureLock(radix::ui::QtToolkit& toolkit, const std::string& file) {
    radix::WorkRun run;
    run.workLoaded = true;
    run.workFileName = "w.exm";
    run.answeredCount = 3;
    run.correctCount = 3;
    std::string block = radix::FormatResultReport(run, {"Ivanov", "Ivan", "7A"});
    std::ofstream(file, std::ios::binary) << block;
    // Longer than the core's own wait for a lock, 5 s.
    constexpr int kHoldMs = 6000;
    pid_t holder = HoldLock(file, kHoldMs, block);
    radix::ui::QtPrinterDialog printerDialog;
    radix::ui::ResultsMainWindow window(toolkit, printerDialog);
    window.show();
    Clock::time_point start = Clock::now();
    QTimer::singleShot(0, &window, [&] { window.OpenFiles({radix::HostPath(file)}); });
    double longest = LongestGapMs([&] { return window.model().rowCount() == 2; }, 10000);
    double shownMs = SecondsSince(start) * 1000;
    int status = 0;
    ::waitpid(holder, &status, 0);
    std::printf("lock held %d ms by another program while the window opens the file:\n", kHoldMs);
    std::printf("  window's longest stretch without answering: %7.1f ms\n", longest);
    if (window.model().rowCount() == 2) {
        std::printf("  both reports shown %7.1f ms after the window began to read\n", shownMs);
    } else {
        std::printf("  reports shown after the lock was let go: %d of 2\n",
                    window.model().rowCount());
    }
}

double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Another process appends a report every 100 ms, as a class does, while the window shows the
// large file: how long the window went without answering, and the time its own thread spent.
void MeasureAppends(radix::ui::QtToolkit& toolkit, const std::string& file) {
    radix::ui::QtPrinterDialog printerDialog;
    radix::ui::ResultsMainWindow window(toolkit, printerDialog);
    window.show();
    window.OpenFiles({radix::HostPath(file)});
    LongestGapMs([&] { return Settled(window); });
    const int before = window.model().rowCount();
    constexpr int kAppends = 30;
    radix::WorkRun run;
    run.workLoaded = true;
    run.workFileName = "w.exm";
    run.answeredCount = 3;
    run.correctCount = 2;
    std::string block = radix::FormatResultReport(run, {"Ivanov", "Ivan", "7A"});
    Clock::time_point start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        for (int append = 0; append < kAppends; ++append) {
            radix::AppendResultBlock(radix::HostPath(file), block);
            ::usleep(100'000);
        }
        ::_exit(0);
    }
    const double cpuBefore = ThreadCpuMs();
    double longest =
        LongestGapMs([&] { return window.model().rowCount() == before + kAppends; }, 20'000);
    const double cpu = ThreadCpuMs() - cpuBefore;
    const double seconds = SecondsSince(start);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::printf("a report appended every 100 ms, %d times, to the large file shown:\n", kAppends);
    std::printf("  window's longest stretch without answering: %7.1f ms\n", longest);
    std::printf("  window's own thread busy %7.1f ms of %.1f s; reports shown %d of %d\n", cpu,
                seconds, window.model().rowCount() - before, kAppends);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RADIX_TOOL MAKE_RESULT_FILE [SMALL_MIB [LARGE_MIB]]\n",
                     argv[0]);
        return 2;
    }
    std::string tool = argv[1];
    std::string maker = argv[2];
    std::string smallMib = argc > 3 ? argv[3] : "100";
    std::string largeMib = argc > 4 ? argv[4] : std::to_string(10 * std::stoi(smallMib));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    radix::bench::TempFolder folder;
    if (!folder.valid()) {
        std::fprintf(stderr, "%s\n", folder.error().c_str());
        return 1;
    }
    radix::ui::QtToolkit toolkit;
    const bool openOnly = qEnvironmentVariableIsSet("RADIX_OPEN_ONLY");
    if (!openOnly) {
        MeasureLock(toolkit, folder.PathOf("locked.dat"));
    }

    std::string small = folder.PathOf("small.dat");
    std::string large = folder.PathOf("large.dat");
    RunSeconds({maker, small, smallMib});
    if (!openOnly) {
        RunSeconds({maker, large, largeMib});
    }

    // The best of many: the machine's own noise is larger than what is measured.
    constexpr int kRuns = 7;
    double toolBest = 1e9, windowBest = 1e9;
    long peakGrowthKib = 0;
    for (int run = 0; run < kRuns; ++run) {
        toolBest = std::min(toolBest, RunSeconds({tool, "results", "--csv", small}));
        long growth = 0;
        windowBest = std::min(windowBest, OpenSeconds(toolkit, small, &growth));
        peakGrowthKib = std::max(peakGrowthKib, growth);
    }
    double smallFileMib = static_cast<double>(std::filesystem::file_size(small)) / (1 << 20);
    std::printf("%.0f MiB: radix-tool results --csv: %7.3f s (best of %d)\n", smallFileMib,
                toolBest, kRuns);
    std::printf("%.0f MiB: window shows the table:   %7.3f s (best of %d)   ratio %.2f\n",
                smallFileMib, windowBest, kRuns, windowBest / toolBest);
    std::printf("window's peak memory growth: %7.1f MiB   %.2f x the file\n",
                peakGrowthKib / 1024.0, peakGrowthKib / 1024.0 / smallFileMib);
    if (openOnly) {
        return 0;
    }

    // Each the best of a few, the small and the large in turn.
    constexpr int kSortRuns = 3;
    // The times the best of the runs, the gaps the worst.
    std::vector<Timing> smallBest(kActionCount, {1e9, 0}), largeBest(kActionCount, {1e9, 0});
    int smallReports = 0, largeReports = 0;
    for (int run = 0; run < kSortRuns; ++run) {
        for (auto [file, best, reports] :
             {std::tuple{&small, &smallBest, &smallReports}, {&large, &largeBest, &largeReports}}) {
            std::vector<Timing> timings = SortAndFilter(toolkit, *file, reports);
            for (int action = 0; action < kActionCount; ++action) {
                Timing& kept = (*best)[static_cast<size_t>(action)];
                kept.ms = std::min(kept.ms, timings[static_cast<size_t>(action)].ms);
                kept.longestGapMs =
                    std::max(kept.longestGapMs, timings[static_cast<size_t>(action)].longestGapMs);
            }
        }
    }
    std::printf("sort and filter (best of %d): %d reports, then %d (%.1f x)\n", kSortRuns,
                smallReports, largeReports, static_cast<double>(largeReports) / smallReports);
    std::printf("%-28s %9s %9s %7s %13s\n", "", "small ms", "large ms", "ratio", "longest gap ms");
    const double rowsFactor = static_cast<double>(largeReports) / smallReports;
    for (int action = 0; action < kActionCount; ++action) {
        const Timing& a = smallBest[static_cast<size_t>(action)];
        const Timing& b = largeBest[static_cast<size_t>(action)];
        std::printf("%-28s %9.1f %9.1f %7.2f %13.1f\n", kActions[action], a.ms, b.ms,
                    b.ms / (a.ms * rowsFactor), b.longestGapMs);
    }
    std::printf("ratio: large time / (small time x %.1f), at most 4\n", rowsFactor);
    MeasureAppends(toolkit, large);
    return 0;
}
