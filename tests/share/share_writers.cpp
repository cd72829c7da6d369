// Writer processes for the share checks: each appends its reports through the core's own
// append and notes in a log of its own which ones it was told were saved.
#include "share_writers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/cp1251.h"
#include "core/host_path.h"
#include "core/result_report.h"
#include "report_census.h"

namespace radix::share {
namespace {

// Runs many processes that append reports at the same time and gathers what each was told.
// RunWriters forks them all, holds them at a pipe until every one exists, and kills the marked
// ones once their logs have grown far enough. The logs are the only channel back from the
// children, so they are read after the processes have been waited for. Tokens and blocks are
// rebuilt from the same numbers the children used.
struct Writer {
    int mount = 0, index = 0;
    pid_t pid = 0;
    std::string log;
    bool toKill = false;
};

// One line per report, written with one write() on a descriptor of its own, so that a SIGKILL
// leaves whole lines only.
void LogLine(int fd, const std::string& line) {
    std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
}

// Blocks until the pipe reports end of file, which needs every copy of its write end closed.
// Leaves through _exit so that the child does not flush stdio buffers or run exit handlers
// inherited from the parent.
[[noreturn]] void WriterMain(const WriterLoad& load, const Writer& writer, int releaseFd) {
    char byte;
    while (::read(releaseFd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(releaseFd);
    int log = ::open(writer.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string& folder = load.mounts[writer.mount - 1];
    for (int report = 0; report < load.reportsPerWriter; ++report) {
        std::string token = ReportToken(writer.mount, writer.index, report);
        std::string reason;
        // The S line follows the append, so a kill between the two leaves a whole report that its
        // writer never confirmed; the census counts it as unconfirmed.
        if (AppendReport(folder, load.fileName, ReportBlock(token), reason)) {
            LogLine(log, "S " + token);
        } else {
            LogLine(log, "F " + token + " " + reason);
        }
    }
    ::_exit(0);
}

// Gives 0 for a log that its writer has not created yet, so polling may begin at once.
int LinesIn(const std::string& path) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    return count;
}

}  // namespace

bool AppendReport(const std::string& folder, const std::string& fileName, const std::string& block,
                  std::string& reason) {
    try {
        AppendResultBlock(HostPath(folder + "/" + fileName), block);
        return true;
    } catch (const ResultReportError& error) {
        reason = Cp1251ToUtf8(error.what());
        // The log holds one line per report, so a line break within the reason would be read back
        // as another entry.
        for (char& c : reason) {
            c = c == '\n' ? ' ' : c;
        }
        return false;
    }
}

WriterOutcome RunWriters(const WriterLoad& load) {
    char pattern[] = "/tmp/radix-writers-XXXXXX";
    std::string logs = ::mkdtemp(pattern);
    int release[2];
    if (::pipe(release) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    std::vector<Writer> writers;
    for (int mount = 1; mount <= static_cast<int>(load.mounts.size()); ++mount) {
        for (int index = 0; index < load.writersPerMount; ++index) {
            writers.push_back({mount, index, 0,
                               logs + "/m" + std::to_string(mount) + "w" + std::to_string(index),
                               false});
        }
    }
    // The ones to kill alternate between the mounts.
    for (int k = 0; k < load.writersToKill && k < static_cast<int>(writers.size()); ++k) {
        // With two mounts of 4 writers, k = 0, 1, 2, 3 picks entries 0, 4, 1, 5.
        size_t at = (k % 2) * load.writersPerMount + k / 2;
        writers[at < writers.size() ? at : k].toKill = true;
    }
    for (Writer& writer : writers) {
        writer.pid = ::fork();
        // The child drops its inherited write end first; otherwise its own copy would keep the
        // read from ever ending.
        if (writer.pid == 0) {
            ::close(release[1]);
            WriterMain(load, writer, release[0]);
        }
    }
    ::close(release[0]);
    auto start = std::chrono::steady_clock::now();
    ::close(release[1]);  // every writer's read ends at once

    WriterOutcome outcome;
    int pending = load.writersToKill;
    auto giveUp = start + std::chrono::seconds(120);
    while (pending > 0 && std::chrono::steady_clock::now() < giveUp) {
        for (Writer& writer : writers) {
            // A third of the reports, rounded up: with 10 reports the kill comes once 4 lines are
            // logged.
            if (writer.toKill && LinesIn(writer.log) >= (load.reportsPerWriter + 2) / 3) {
                ::kill(writer.pid, SIGKILL);
                // Reaped at once: a dead machine's process is gone, not a zombie that a lock
                // file could still name as alive.
                ::waitpid(writer.pid, nullptr, 0);
                // Zero marks the writer as already reaped, so the final wait passes over it.
                writer.pid = 0;
                writer.toKill = false;
                ++outcome.killed;
                --pending;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const Writer& writer : writers) {
        if (writer.pid != 0) {
            ::waitpid(writer.pid, nullptr, 0);
        }
    }
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (const Writer& writer : writers) {
        for (int report = 0; report < load.reportsPerWriter; ++report) {
            std::string token = ReportToken(writer.mount, writer.index, report);
            // Includes reports a killed writer never reached; without an S line they cannot count
            // as lost.
            outcome.attempted[token] = ReportBlock(token);
        }
        std::ifstream in(writer.log);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("S ", 0) == 0) {
                outcome.told.insert(line.substr(2));
            } else {
                ++outcome.failed;
                if (outcome.sampleFailures.size() < 3) {
                    outcome.sampleFailures.push_back(line.substr(2));
                }
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    return outcome;
}

}  // namespace radix::share
