// The results window on a large result file, against `radix-tool results --csv` on the same
// file in the same run: the time until the table is shown, sorting and filtering, and the
// window's peak memory against the size of the file. Prints figures and ratios.
// Usage: results_window_bench RADIX_TOOL MAKE_RESULT_FILE [MEBIBYTES]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "ui/Results.h"
#include "ui/qt_toolkit.h"
#include "ui/results_model.h"
#include "ui/text.h"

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

// Shows the window on the file and waits until the table has been drawn.
double OpenSeconds(radix::ui::QtToolkit& toolkit, const std::string& file, long* peakGrowthKib) {
    long before = ProcStatusKib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    Clock::time_point start = Clock::now();
    radix::ui::QtPrinterDialog printerDialog;
    auto* window = new radix::ui::TResultsForm(toolkit, printerDialog);
    window->show();
    window->OpenFiles({radix::HostPath(file)});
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

template <typename Action>
double Milliseconds(Action action) {
    Clock::time_point start = Clock::now();
    action();
    QApplication::processEvents();
    return SecondsSince(start) * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RADIX_TOOL MAKE_RESULT_FILE [MEBIBYTES]\n", argv[0]);
        return 2;
    }
    std::string tool = argv[1];
    std::string maker = argv[2];
    std::string mebibytes = argc > 3 ? argv[3] : "100";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    radix::bench::TempFolder folder;
    if (!folder.valid()) {
        std::fprintf(stderr, "%s\n", folder.error().c_str());
        return 1;
    }
    std::string file = folder.PathOf("result.dat");
    RunSeconds({maker, file, mebibytes});

    radix::ui::QtToolkit toolkit;
    // The best of many: the machine's own noise is larger than what is measured.
    constexpr int kRuns = 21;
    double toolBest = 1e9, windowBest = 1e9;
    long peakGrowthKib = 0;
    for (int run = 0; run < kRuns; ++run) {
        toolBest = std::min(toolBest, RunSeconds({tool, "results", "--csv", file}));
        long growth = 0;
        windowBest = std::min(windowBest, OpenSeconds(toolkit, file, &growth));
        peakGrowthKib = std::max(peakGrowthKib, growth);
    }
    std::printf("radix-tool results --csv:    %7.3f s (best of %d)\n", toolBest, kRuns);
    std::printf("window shows the table:      %7.3f s (best of %d)   ratio %.2f (at most 1.5)\n",
                windowBest, kRuns, windowBest / toolBest);
    double fileMib = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    std::printf("window's peak memory growth: %7.1f MiB   %.2f x the file (at most 2)\n",
                peakGrowthKib / 1024.0, peakGrowthKib / 1024.0 / fileMib);

    radix::ui::QtPrinterDialog printerDialog;
    radix::ui::TResultsForm window(toolkit, printerDialog);
    window.show();
    window.OpenFiles({radix::HostPath(file)});
    QApplication::processEvents();
    std::printf("result file: %.1f MiB, %d reports\n", fileMib, window.model().rowCount());
    auto* table = window.findChild<QTableView*>("TableView1");
    auto* classes = window.findChild<QComboBox*>("ComboBox1");
    auto* search = window.findChild<QLineEdit*>("Edit1");
    using Model = radix::ui::ResultsModel;
    std::printf("sort by surname:             %7.1f ms\n",
                Milliseconds([&] { table->sortByColumn(Model::kSurname, Qt::AscendingOrder); }));
    std::printf("sort by percent, descending: %7.1f ms\n",
                Milliseconds([&] { table->sortByColumn(Model::kPercent, Qt::DescendingOrder); }));
    std::printf("filter by a class:           %7.1f ms\n",
                Milliseconds([&] { classes->setCurrentIndex(1); }));
    std::printf("search in the names:         %7.1f ms\n",
                Milliseconds([&] { search->setText(QStringLiteral("ёлк")); }));
    std::printf("all rows again:              %7.1f ms\n", Milliseconds([&] {
                    search->clear();
                    classes->setCurrentIndex(0);
                }));
    return 0;
}
