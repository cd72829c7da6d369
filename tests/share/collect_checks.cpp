// Collecting a report folder on a real share, judged on the server's own folder: a collection
// SIGKILLed mid-way through one mount, then finished through the other, and two collections
// through the two mounts at once. Run it under with_shares.sh (RADIX_SHARE_SERVER_DIR,
// RADIX_SHARE_MOUNT1, RADIX_SHARE_MOUNT2):
//   collect_checks REPORTS KILLS
// After every kill and at the end, every report must be once in the result file or in the
// folder, as the program's own reader takes them. Prints what it found; exits 0 only then.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/files/posix_file.h"
#include "core/report/report_folder.h"
#include "core/results/report_collect.h"
#include "core/results/result_file.h"
#include "core/run/run_report.h"
#include "core/text/cp1251.h"
#include "tests/core/test_reports.h"

namespace radix::share {
namespace {

constexpr const char* kResultFile = "class.res";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "%s is not set: run this under tests/share/with_shares.sh\n", name);
        std::exit(2);
    }
    return value;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Surname(int index) {
    return Utf8ToCp1251("Ученик") + std::to_string(index);
}

std::string BlockOf(int index) {
    return testing::TestReport{.surname = "Ученик" + std::to_string(index),
                               .classGroup = "7",
                               .workFile = "test1.exm",
                               .correct = index % 11,
                               .gradeThresholds = {0, 0, 0, 0}}
        .Block();
}

struct Counting : ResultFileVisitor {
    std::map<std::string, int>* seen;
    int records = 0;
    int problems = 0;
    void OnRecord(const ResultRecordView& record) override {
        ++(*seen)[std::string(record.surname)];
        ++records;
    }
    void OnProblem(const ResultFileProblem&) override { ++problems; }
};

// What a reader of the server's result file and folder takes: how often each surname, the
// file's damaged stretches, and the reports still in the folder.
struct Seen {
    std::map<std::string, int> times;
    int fileProblems = 0;
    int inFolder = 0;
};

Seen LookOnServer(const std::string& server) {
    Seen seen;
    const std::string result = server + "/" + kResultFile;
    const std::string folder = ReportFolderOf(HostPath(result)).bytes();
    Counting file;
    file.seen = &seen.times;
    ParseResultText(ReadAll(result), file);
    seen.fileProblems = file.problems;
    UniqueFd resultFd(::open(result.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string skip = ReportAlreadyCollected(resultFd.get(), folderFd.get());
    DIR* listing = ::opendir(folder.c_str());
    while (const dirent* entry = listing != nullptr ? ::readdir(listing) : nullptr) {
        std::string name = entry->d_name;
        if (!IsReportFileName(name) || name == skip) {
            continue;
        }
        Counting report;
        report.seen = &seen.times;
        ParseResultText(ReadAll(folder + "/" + name), report);
        seen.inFolder += report.records > 0;
    }
    if (listing != nullptr) {
        ::closedir(listing);
    }
    return seen;
}

// Whether reports 0 to `reports` - 1 are each seen once; prints the row.
bool Judge(const std::string& server, int reports, const std::string& when) {
    Seen seen = LookOnServer(server);
    int lost = 0, doubled = 0;
    for (int index = 0; index < reports; ++index) {
        int times = seen.times[Surname(index)];
        lost += times == 0;
        doubled += times > 1;
    }
    std::printf("%-28s reports %4d  lost %3d  doubled %3d  in folder %4d  damaged in file %d\n",
                when.c_str(), reports, lost, doubled, seen.inFolder, seen.fileProblems);
    return lost == 0 && doubled == 0 && static_cast<int>(seen.times.size()) == reports;
}

// Slows each step a little, so that a kill lands between the steps and inside the writes.
void SlowStep(CollectStep, const char*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

pid_t StartCollecting(const std::string& mount, bool slow) {
    pid_t child = ::fork();
    if (child == 0) {
        if (slow) {
            ReplaceCollectStepHookForTesting(SlowStep);
        }
        try {
            CollectedReports collected = CollectReports(HostPath(mount + "/" + kResultFile));
            std::printf("  collected through %s: moved %zu, skipped %zu%s\n", mount.c_str(),
                        collected.moved, collected.skipped,
                        collected.finishedInterrupted ? ", finished an interrupted one" : "");
            std::fflush(stdout);
            ::_exit(0);
        } catch (const ResultReportError& error) {
            std::printf("  collection through %s failed: %s\n", mount.c_str(),
                        Cp1251ToUtf8(error.what()).c_str());
            std::fflush(stdout);
            ::_exit(1);
        }
    }
    return child;
}

int Wait(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void SaveReports(const std::string mounts[2], int from, int to) {
    for (int index = from; index < to; ++index) {
        const std::string& mount = mounts[index % 2];
        try {
            SavedReport saved =
                AppendResultBlock(HostPath(mount + "/" + kResultFile), BlockOf(index));
            if (!saved.inReportFolder) {
                std::printf("report %d went into the result file, not the folder\n", index);
            }
        } catch (const ResultReportError& error) {
            std::printf("report %d not saved: %s\n", index, Cp1251ToUtf8(error.what()).c_str());
        }
    }
}

// Collects until the server's folder holds no report: a share that caches listings shows a
// mount the reports saved through the other one only after a while.
bool CollectTheRest(const std::string& server, const std::string& mount) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Wait(StartCollecting(mount, false)) != 0) {
            return false;
        }
        if (LookOnServer(server).inFolder == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    return false;
}

int Run(int reports, int kills) {
    const std::string server = Env("RADIX_SHARE_SERVER_DIR");
    const std::string mounts[2] = {Env("RADIX_SHARE_MOUNT1"), Env("RADIX_SHARE_MOUNT2")};
    bool held = true;
    SaveReports(mounts, 0, reports);
    held &= Judge(server, reports, "saved");
    // A file of the folder that is no report stays where it is.
    const std::string notes =
        ReportFolderOf(HostPath(server + "/" + kResultFile)).bytes() + "/" + "заметки.txt";
    std::ofstream(notes, std::ios::binary) << "не отчёт\n";

    for (int kill = 0; kill < kills; ++kill) {
        pid_t child = StartCollecting(mounts[kill % 2], true);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 97 * kill));
        ::kill(child, SIGKILL);
        Wait(child);
        held &= Judge(server, reports,
                      "killed #" + std::to_string(kill + 1) + " through mount " +
                          std::to_string(kill % 2 + 1));
    }
    held &= CollectTheRest(server, mounts[kills % 2]);
    held &= Judge(server, reports, "collected");

    // Two teachers at once, through the two mounts.
    SaveReports(mounts, reports, 2 * reports);
    pid_t one = StartCollecting(mounts[0], false);
    pid_t other = StartCollecting(mounts[1], false);
    held &= Wait(one) == 0;
    held &= Wait(other) == 0;
    held &= Judge(server, 2 * reports, "two at once");
    held &= CollectTheRest(server, mounts[0]);
    Seen last = LookOnServer(server);
    held &= Judge(server, 2 * reports, "collected again") && last.fileProblems == 0;
    held &= ReadAll(notes) == "не отчёт\n";
    std::printf("%s\n", held ? "every report once" : "FAILED");
    return held ? 0 : 1;
}

}  // namespace
}  // namespace radix::share

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s REPORTS KILLS\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return radix::share::Run(std::atoi(argv[1]), std::atoi(argv[2]));
}
