// Checks of the report save and the work save on a share seen through three mounts, as three
// machines of a class see it, every writer a machine with a host name of its own, judged on the
// server's own folder: the result file and its report folder. Run it under with_shares.sh,
// which sets RADIX_SHARE_SERVER_DIR and RADIX_SHARE_MOUNT1..3:
//   share_checks class WRITERS_PER_MOUNT REPORTS KILLS   a whole class at once, some killed
//   share_checks stall WRITERS_PER_MOUNT REPORTS SECONDS one writer stopped mid-write
//   share_checks skew WRITERS_PER_MOUNT REPORTS          two writers a minute fast and slow
//   share_checks planted WRITERS_PER_MOUNT REPORTS       lock files planted beside the file
//   share_checks full WRITERS_PER_MOUNT REPORTS          the share fills up (a small tmpfs)
//   share_checks lockroad WRITERS_PER_MOUNT REPORTS      the report folder unusable
//   share_checks save
// Prints what it found and exits 0 only when every promise held. The columns: reports told
// saved; refused (told so, with a reason); of those told saved, found whole once (intact),
// only in part (torn), not at all (lost) or more than once (dup); writers SIGKILLed; whole
// reports whose writer was not told (unconf: refused or killed meanwhile); final report files
// and other files (temporaries) in the report folder; bytes outside every whole report
// (stray); the reports the program's reader gives back; the time each report told saved took.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/files/host_path.h"
#include "core/report/report_folder.h"
#include "core/work/work_file.h"
#include "report_census.h"
#include "share_writers.h"

namespace radix::share {
namespace {

constexpr int kSettleMilliseconds = 2000;
// What a report may wait on a lock before it is refused: one that waited this long waited on
// a lock rather than being saved at once.
constexpr double kLockWaitSeconds = 5.0;

std::string self;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        std::fprintf(stderr, "%s is not set: run this under tests/share/with_shares.sh\n", name);
        std::exit(2);
    }
    return value;
}

std::vector<std::string> Mounts() {
    return {Env("RADIX_SHARE_MOUNT1"), Env("RADIX_SHARE_MOUNT2"), Env("RADIX_SHARE_MOUNT3")};
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Kind() {
    const char* kind = std::getenv("RADIX_SHARE_KIND");
    return kind != nullptr ? kind : "?";
}

struct Waits {
    double median = 0, p95 = 0, max = 0;  ///< milliseconds
};

Waits WaitsOf(std::vector<double> seconds) {
    Waits waits;
    if (seconds.empty()) {
        return waits;
    }
    std::sort(seconds.begin(), seconds.end());
    auto at = [&](double share) {
        size_t index = static_cast<size_t>(share * static_cast<double>(seconds.size() - 1) + 0.5);
        return seconds[index] * 1000;
    };
    waits.median = at(0.5);
    waits.p95 = at(0.95);
    waits.max = seconds.back() * 1000;
    return waits;
}

void PrintHeader() {
    std::printf("%-6s %-12s %-8s %5s %6s %6s %5s %5s %4s %6s %6s %5s %5s %5s %6s %8s %8s %8s %6s\n",
                "kind", "check", "load", "told", "refusd", "intact", "torn", "lost", "dup",
                "killed", "unconf", "files", "temps", "stray", "reader", "med_ms", "p95_ms",
                "max_ms", "secs");
}

void PrintRow(const std::string& check, const std::string& load, const CensusCounts& c,
              const ServerReports& server, const WriterOutcome& o) {
    Waits w = WaitsOf(o.savedWaits);
    std::printf(
        "%-6s %-12s %-8s %5d %6d %6d %5d %5d %4d %6d %6d %5d %5d %5zu %6d %8.1f %8.1f %8.1f "
        "%6.1f\n",
        Kind().c_str(), check.c_str(), load.c_str(), c.told, o.failed, c.intact, c.torn, c.lost,
        c.duplicated, o.killed, c.unconfirmed, server.reportFiles, server.temporaries, c.strayBytes,
        server.readerRecords, w.median, w.p95, w.max, o.seconds);
    for (const std::string& note : o.notes) {
        std::printf("    %s\n", note.c_str());
    }
}

std::string LoadName(const WriterLoad& load) {
    return std::to_string(load.mounts.size()) + "x" + std::to_string(load.writersPerMount) + "x" +
           std::to_string(load.reportsPerWriter);
}

struct Verdict {
    bool holds = true;
    void Fail(const char* what) {
        std::printf("FAIL: %s\n", what);
        holds = false;
    }
};

// Every report a writer was told was saved is on the server once and whole, no report is
// there twice, and the program's reader gives back every whole one.
void JudgeSaved(const CensusCounts& c, const ServerReports& server, const WriterOutcome& o,
                Verdict& verdict) {
    char text[160];
    if (c.told == 0) {
        verdict.Fail("no writer was told any report was saved");
    }
    if (!c.Holds()) {
        std::snprintf(text, sizeof text,
                      "%d torn, %d lost, %d doubled of %d reports told saved; %d not told "
                      "saved are there twice",
                      c.torn, c.lost, c.duplicated, c.told, c.unconfirmedTwice);
        verdict.Fail(text);
    }
    if (server.readerRecords < c.intact + c.unconfirmed) {
        std::snprintf(text, sizeof text, "the reader gives back %d of %d whole reports",
                      server.readerRecords, c.intact + c.unconfirmed);
        verdict.Fail(text);
    }
    if (!server.strangers.empty()) {
        std::printf("    in the report folder, neither hidden nor a report: %s\n",
                    server.strangers.front().c_str());
        verdict.Fail("the report folder holds files that are neither hidden nor reports");
    }
    if (!o.allEnded) {
        verdict.Fail("writers still ran at the deadline");
    }
}

CensusCounts Census(const std::string& resultName, const WriterOutcome& outcome,
                    ServerReports& server) {
    server = ReadServerReports(Env("RADIX_SHARE_SERVER_DIR"), resultName);
    CensusCounts counts = TakeCensus(server.bytes, outcome.attempted, outcome.told);
    counts.readerRecords = server.readerRecords;
    counts.readerProblems = server.readerProblems;
    return counts;
}

WriterLoad ClassLoad(const std::string& resultName, int writersPerMount, int reports) {
    WriterLoad load;
    load.mounts = Mounts();
    load.fileName = resultName;
    load.writersPerMount = writersPerMount;
    load.reportsPerWriter = reports;
    return load;
}

// A whole class at once: every report saved, none refused, the killed writers' reports there
// once or not at all.
int Class(int writersPerMount, int reports, int kills) {
    WriterLoad load = ClassLoad("class.res", writersPerMount, reports);
    load.writersToKill = kills;
    WriterOutcome outcome = RunWriters(load, self);
    ServerReports server;
    CensusCounts counts = Census(load.fileName, outcome, server);
    PrintHeader();
    PrintRow("class", LoadName(load), counts, server, outcome);
    Verdict verdict;
    JudgeSaved(counts, server, outcome, verdict);
    if (outcome.failed > 0) {
        verdict.Fail("reports were refused");
    }
    if (outcome.killed != kills) {
        verdict.Fail("not every writer meant to be killed was");
    }
    return verdict.holds ? 0 : 1;
}

// A writer frozen in the middle of its write while its classmates write: nothing lost,
// nothing doubled, and the frozen one finishes its report when it wakes.
int Stall(int writersPerMount, int reports, int seconds) {
    WriterLoad load = ClassLoad("stall.res", writersPerMount, reports);
    load.writersToStall = 1;
    load.stallSeconds = seconds;
    WriterOutcome outcome = RunWriters(load, self);
    ServerReports server;
    CensusCounts counts = Census(load.fileName, outcome, server);
    PrintHeader();
    PrintRow("stall " + std::to_string(seconds) + "s", LoadName(load), counts, server, outcome);
    Verdict verdict;
    JudgeSaved(counts, server, outcome, verdict);
    bool stopped = std::any_of(outcome.notes.begin(), outcome.notes.end(), [](const auto& note) {
        return note.find("stopped in the write") != std::string::npos;
    });
    if (!stopped) {
        verdict.Fail("the writer to stop was never stopped in a write");
    }
    return verdict.holds ? 0 : 1;
}

// Writers whose clocks are a minute fast and a minute slow, among the class: nothing lost.
int Skew(int writersPerMount, int reports) {
    WriterLoad load = ClassLoad("skew.res", writersPerMount, reports);
    load.clockOffsets = {"+60", "-60"};
    WriterOutcome outcome = RunWriters(load, self);
    ServerReports server;
    CensusCounts counts = Census(load.fileName, outcome, server);
    PrintHeader();
    PrintRow("skew +-60s", LoadName(load), counts, server, outcome);
    Verdict verdict;
    JudgeSaved(counts, server, outcome, verdict);
    int skewed = static_cast<int>(
        std::count_if(outcome.notes.begin(), outcome.notes.end(), [](const std::string& note) {
            size_t at = note.find(": it read ");
            return at != std::string::npos && std::abs(std::atoi(note.c_str() + at + 10)) >= 55;
        }));
    if (skewed != 2) {
        verdict.Fail("the skewed writers' clocks were not a minute off");
    }
    return verdict.holds ? 0 : 1;
}

// Lock files that are not the program's, planted beside the result file: a folder, a text
// kept fresh, a text stamped an hour ahead. Reports are saved at once all the same.
int Planted(int writersPerMount, int reports) {
    const std::string server = Env("RADIX_SHARE_SERVER_DIR");
    struct Plant {
        const char* name;
        const char* resultName;
        bool folder, keptFresh, future;
    };
    const Plant plants[] = {
        {"lock-folder", "planted-folder.res", true, false, false},
        {"lock-fresh", "planted-fresh.res", false, true, false},
        {"lock-future", "planted-future.res", false, false, true},
    };
    Verdict verdict;
    PrintHeader();
    for (const Plant& plant : plants) {
        const std::string lock = server + "/" + plant.resultName + ".lock";
        if (plant.folder) {
            ::mkdir(lock.c_str(), 0777);
        } else {
            std::ofstream(lock) << "заперто другой программой\n";
        }
        if (plant.future) {
            const timespec ahead[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
            ::utimensat(AT_FDCWD, lock.c_str(), ahead, 0);
        }
        std::atomic<bool> running{true};
        std::thread freshener([&] {
            while (plant.keptFresh && running) {
                ::utimensat(AT_FDCWD, lock.c_str(), nullptr, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            }
        });
        WriterLoad load = ClassLoad(plant.resultName, writersPerMount, reports);
        WriterOutcome outcome = RunWriters(load, self);
        running = false;
        freshener.join();
        ServerReports found;
        CensusCounts counts = Census(load.fileName, outcome, found);
        PrintRow(plant.name, LoadName(load), counts, found, outcome);
        JudgeSaved(counts, found, outcome, verdict);
        if (outcome.failed > 0) {
            verdict.Fail("reports were refused beside a planted lock");
        }
        if (WaitsOf(outcome.savedWaits).max >= kLockWaitSeconds * 1000) {
            verdict.Fail("a report waited out a lock's wait beside a planted lock");
        }
        plant.folder ? ::rmdir(lock.c_str()) : ::unlink(lock.c_str());
    }
    return verdict.holds ? 0 : 1;
}

// The road where the report folder cannot be used (a file stands under its name): the result
// file under its lock file, with the class at once, then beside a planted lock folder. Refusals
// are allowed there, told with a reason; nothing told saved may be lost, torn or doubled.
int LockRoad(int writersPerMount, int reports) {
    const std::string server = Env("RADIX_SHARE_SERVER_DIR");
    Verdict verdict;
    PrintHeader();
    for (bool planted : {false, true}) {
        const std::string resultName = planted ? "road-planted.res" : "road.res";
        std::ofstream(server + "/" + ReportFolderName(resultName)) << "не папка\n";
        const std::string lock = server + "/" + resultName + ".lock";
        if (planted) {
            ::mkdir(lock.c_str(), 0777);
        }
        WriterLoad load = ClassLoad(resultName, writersPerMount, reports);
        WriterOutcome outcome = RunWriters(load, self);
        ServerReports found;
        CensusCounts counts = Census(load.fileName, outcome, found);
        PrintRow(planted ? "road+planted" : "lock road", LoadName(load), counts, found, outcome);
        if (planted) {
            // A class turned away by a planted lock is told so; that alone is no lost report.
            if (!counts.Holds() || !outcome.allEnded) {
                verdict.Fail("a report told saved beside a planted lock is lost, torn or doubled");
            }
            ::rmdir(lock.c_str());
        } else {
            JudgeSaved(counts, found, outcome, verdict);
        }
    }
    return verdict.holds ? 0 : 1;
}

// Writes filler on the server until its folder is full; gives the filler's name.
std::string FillServer(const std::string& server) {
    std::string filler = server + "/filler.bin";
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string chunk(4096, 'f');
    for (size_t size = chunk.size(); size > 0; size /= 2) {
        while (::write(fd, chunk.data(), size) == static_cast<ssize_t>(size)) {
        }
    }
    ::close(fd);
    return filler;
}

void FillWhenCalled(void* context) {
    auto* filler = static_cast<std::string*>(context);
    *filler = FillServer(Env("RADIX_SHARE_SERVER_DIR"));
    std::printf("full share: filled once a third of the reports were through\n");
}

// The share fills up while the class writes: no classmate's report is lost, each refused one
// was told so, and sent again once there is room, each arrives once.
int Full(int writersPerMount, int reports) {
    WriterLoad load = ClassLoad("full.res", writersPerMount, reports);
    std::string filler;
    load.onThird = FillWhenCalled;
    load.onThirdContext = &filler;
    WriterOutcome outcome = RunWriters(load, self);
    ServerReports server;
    CensusCounts counts = Census(load.fileName, outcome, server);
    PrintHeader();
    PrintRow("full", LoadName(load), counts, server, outcome);
    Verdict verdict;
    JudgeSaved(counts, server, outcome, verdict);
    if (filler.empty()) {
        verdict.Fail("the share was never filled");
    }
    if (outcome.failed == 0) {
        verdict.Fail("no report was refused on the full share, so nothing was tried");
    }
    if (counts.unconfirmed > 0) {
        std::printf("    %d reports told refused are on the server all the same\n",
                    counts.unconfirmed);
    }
    ::unlink(filler.c_str());

    // Each refused report sent again by its own machine, under the name it was given.
    int resent = 0, resentRefused = 0;
    WriterOutcome after = outcome;
    after.notes.clear();
    std::vector<double> resendWaits;
    for (const Attempt& attempt : outcome.attempts) {
        if (attempt.told) {
            continue;
        }
        std::string reason;
        ++resent;
        if (AppendReport(load.mounts[attempt.mount - 1], load.fileName,
                         outcome.attempted.at(attempt.token), attempt.reportName, reason)) {
            after.told.insert(attempt.token);
        } else {
            ++resentRefused;
            if (resentRefused <= 3) {
                after.notes.push_back("sent again, refused: " + attempt.token + " " + reason);
            }
        }
    }
    after.failed = resentRefused;
    ServerReports again;
    CensusCounts resentCounts = Census(load.fileName, after, again);
    PrintRow("full+resent", LoadName(load), resentCounts, again, after);
    std::printf("    %d refused reports sent again once there was room, %d of them refused again\n",
                resent, resentRefused);
    JudgeSaved(resentCounts, again, after, verdict);
    if (resentRefused > 0) {
        verdict.Fail("reports sent again once there was room were refused");
    }
    if (resentCounts.told + resentCounts.unconfirmed !=
        static_cast<int>(outcome.attempted.size())) {
        verdict.Fail("not every report of the class is on the server after sending again");
    }
    return verdict.holds ? 0 : 1;
}

std::array<std::string, kWorkFileLineCount> WorkLines(const std::string& tag, size_t width) {
    std::array<std::string, kWorkFileLineCount> lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i] = std::to_string(i + 1) + std::string(width, '0');
    }
    lines.back() = tag + ".res";
    return lines;
}

std::string WorkBytes(const std::array<std::string, kWorkFileLineCount>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// A work saved through a mount, new and over an existing file, is on the server byte for byte.
int Save() {
    std::string server = Env("RADIX_SHARE_SERVER_DIR");
    std::string mount = Env("RADIX_SHARE_MOUNT1");
    struct Case {
        const char* what;
        const char* name;
        std::array<std::string, kWorkFileLineCount> lines;
        std::string existing;  ///< made on the server beforehand, when not empty
    };
    Case cases[] = {
        {"a new work", "new.exm", WorkLines("new", 3), ""},
        {"over the work saved just before, shorter", "new.exm", WorkLines("again", 0), ""},
        {"over the work saved just before, longer", "new.exm", WorkLines("longer", 9), ""},
        {"over a work the server holds", "old.exm", WorkLines("old", 2),
         WorkBytes(WorkLines("server", 20))},
    };
    bool holds = true;
    for (const Case& c : cases) {
        if (!c.existing.empty()) {
            std::ofstream(server + "/" + c.name, std::ios::binary) << c.existing;
        }
        bool saved = WriteWorkFile(HostPath(mount + "/" + c.name), c.lines);
        const std::string wanted = WorkBytes(c.lines);
        // A FUSE client may finish its upload only after the close has returned: the server
        // gets a moment before the bytes count as wrong.
        std::string found = ReadAll(server + "/" + c.name);
        int waited = 0;
        for (; saved && found != wanted && waited < kSettleMilliseconds; waited += 100) {
            ::usleep(100 * 1000);
            found = ReadAll(server + "/" + c.name);
        }
        bool same = found == wanted;
        std::string verdict = !saved       ? "FAILED (not saved)"
                              : !same      ? "FAILED (bytes differ)"
                              : waited > 0 ? "ok, on the server " + std::to_string(waited) +
                                                 " ms after the save returned"
                                           : "ok";
        std::printf("%-6s save %-45s %s\n", Kind().c_str(), c.what, verdict.c_str());
        if (saved && !same) {
            size_t at = 0;
            while (at < wanted.size() && at < found.size() && wanted[at] == found[at]) {
                ++at;
            }
            std::printf("    the server holds %zu bytes, the work has %zu; they part at byte %zu\n",
                        found.size(), wanted.size(), at);
        }
        holds = holds && saved && same;
    }
    return holds ? 0 : 1;
}

}  // namespace
}  // namespace radix::share

int main(int argc, char** argv) {
    using namespace radix::share;
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "writer") {
        return WriterCommand(argc, argv);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char path[4096];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    self = length > 0 ? std::string(path, static_cast<size_t>(length)) : argv[0];
    auto number = [&](int at) { return std::atoi(argv[at]); };
    if (command == "class" && argc == 5) {
        return Class(number(2), number(3), number(4));
    }
    if (command == "stall" && argc == 5) {
        return Stall(number(2), number(3), number(4));
    }
    if (command == "skew" && argc == 4) {
        return Skew(number(2), number(3));
    }
    if (command == "planted" && argc == 4) {
        return Planted(number(2), number(3));
    }
    if (command == "lockroad" && argc == 4) {
        return LockRoad(number(2), number(3));
    }
    if (command == "full" && argc == 4) {
        return Full(number(2), number(3));
    }
    if (command == "save" && argc == 2) {
        return Save();
    }
    std::fprintf(stderr,
                 "usage: %s class WRITERS_PER_MOUNT REPORTS KILLS | stall WRITERS_PER_MOUNT "
                 "REPORTS SECONDS | skew WRITERS_PER_MOUNT REPORTS | planted WRITERS_PER_MOUNT "
                 "REPORTS | full WRITERS_PER_MOUNT REPORTS | lockroad WRITERS_PER_MOUNT REPORTS | "
                 "save\n",
                 argv[0]);
    return 2;
}
