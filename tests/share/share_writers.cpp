// Writer processes for the share checks: each a machine of its own (a UTS namespace and host
// name of its own, its clock skewed on demand), saving its reports through the core's own
// road and noting in a log of its own what it was told and how long each report took.
#include "share_writers.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/files/host_path.h"
#include "core/report/report_folder.h"
#include "core/report/result_append.h"
#include "core/text/cp1251.h"
#include "report_census.h"

namespace radix::share {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
constexpr auto kGiveUp = std::chrono::seconds(600);

// Set in a writer from the report it is to be stopped in on: it stops at the `stallCountdown`th
// flush from there.
bool stallArmed = false;
int stallCountdown = 0;
int stallLog = -1;
std::string stallToken;

struct Writer {
    int mount = 0, index = 0;
    pid_t pid = 0;
    std::string log;
    bool toKill = false, toStall = false;
    int stopFlush = 1;
    std::string clockOffset;
    Clock::time_point stoppedAt{};
    bool stopped = false, continued = false;
};

// One line per event, written with one write() on a descriptor of its own, so that a SIGKILL
// leaves whole lines only. Fields are parted by tabs: report names hold blanks.
void LogLine(int fd, const std::string& line) {
    std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
}

std::string MachineName(int mount, int index) {
    return "pc" + std::to_string(mount) + "-" + std::to_string(index);
}

std::string WriterName(const Writer& writer) {
    return "m" + std::to_string(writer.mount) + "w" + std::to_string(writer.index);
}

// The reports a writer has logged as done, told saved or failed.
int ReportsLogged(const std::string& path) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.rfind("S\t", 0) == 0 || line.rfind("F\t", 0) == 0 ? 1 : 0;
    }
    return count;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// In the child: becomes a machine of its own and runs `self writer ...`.
[[noreturn]] void StartWriter(const WriterLoad& load, const Writer& writer, const std::string& self,
                              int releaseFd, int stopAt, int stopFlush) {
    const std::string host = MachineName(writer.mount, writer.index);
    if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(host.data(), host.size()) != 0) {
        std::fprintf(stderr, "writer %s: no host name of its own: %s\n", host.c_str(),
                     std::strerror(errno));
        ::_exit(3);
    }
    if (!writer.clockOffset.empty()) {
        ::setenv("LD_PRELOAD", kFakeTimeLibrary, 1);
        ::setenv("FAKETIME", writer.clockOffset.c_str(), 1);
        ::setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
        // A sanitized writer wants its runtime first among the libraries; the clock's comes
        // first here, which AddressSanitizer takes once told to.
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
        ::setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
    }
    std::vector<std::string> args = {self,
                                     "writer",
                                     load.mounts[writer.mount - 1],
                                     load.fileName,
                                     std::to_string(writer.mount),
                                     std::to_string(writer.index),
                                     std::to_string(load.reportsPerWriter),
                                     writer.log,
                                     std::to_string(releaseFd),
                                     std::to_string(stopAt),
                                     std::to_string(stopFlush)};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    ::execv(self.c_str(), argv.data());
    std::fprintf(stderr, "writer %s: cannot run %s: %s\n", host.c_str(), self.c_str(),
                 std::strerror(errno));
    ::_exit(3);
}

}  // namespace

bool AppendReport(const std::string& folder, const std::string& fileName, const std::string& block,
                  const std::string& reportName, std::string& reason) {
    try {
        AppendResultBlock(HostPath(folder + "/" + fileName), block, reportName);
        return true;
    } catch (const ResultReportError& error) {
        reason = Cp1251ToUtf8(error.what());
        for (char& c : reason) {
            c = c == '\n' || c == '\t' ? ' ' : c;
        }
        return false;
    }
}

int WriterCommand(int argc, char** argv) {
    if (argc != 11) {
        std::fprintf(stderr,
                     "usage: writer FOLDER FILE MOUNT INDEX REPORTS LOG FD STOP_AT STOP_FLUSH\n");
        return 2;
    }
    const std::string folder = argv[2], fileName = argv[3], logPath = argv[7];
    const int mount = std::atoi(argv[4]), index = std::atoi(argv[5]);
    const int reports = std::atoi(argv[6]), releaseFd = std::atoi(argv[8]);
    const int stopAt = std::atoi(argv[9]), stopFlush = std::atoi(argv[10]);
    int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    char byte;
    while (::read(releaseFd, &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(releaseFd);
    char host[64] = {};
    ::gethostname(host, sizeof host - 1);
    LogLine(log, "T\t" + std::to_string(::time(nullptr)) + "\t" + host);
    stallLog = log;
    for (int report = 0; report < reports; ++report) {
        const std::string token = ReportToken(mount, index, report);
        const std::string block = ReportBlock(token);
        // The name the program would draw itself, kept so that a refused report can be sent
        // again under it.
        const std::string name = ReportFileName(block, ::time(nullptr), NewUniquePart());
        if (report == stopAt) {
            stallArmed = true;
            stallCountdown = stopFlush;
        }
        stallToken = token;
        std::string reason;
        const auto start = Clock::now();
        const bool told = AppendReport(folder, fileName, block, name, reason);
        const long micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
        LogLine(log, std::string(told ? "S" : "F") + "\t" + token + "\t" + std::to_string(micros) +
                         "\t" + name + (told ? "" : "\t" + reason));
    }
    return 0;
}

WriterOutcome RunWriters(const WriterLoad& load, const std::string& self) {
    char pattern[] = "/tmp/radix-writers-XXXXXX";
    std::string logs = ::mkdtemp(pattern);
    int release[2];
    if (::pipe(release) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const int mounts = static_cast<int>(load.mounts.size());
    std::vector<Writer> writers;
    for (int mount = 1; mount <= mounts; ++mount) {
        for (int index = 0; index < load.writersPerMount; ++index) {
            Writer writer;
            writer.mount = mount;
            writer.index = index;
            writer.log = logs + "/m" + std::to_string(mount) + "w" + std::to_string(index);
            writers.push_back(writer);
        }
    }
    // Spread over the mounts: the last writers of each are killed, the first stopped, the
    // second given a skewed clock.
    auto nth = [&](int k, int indexInMount) -> Writer& {
        return writers[(k % mounts) * load.writersPerMount + indexInMount];
    };
    // A writer to kill stops itself in its write, after a third of its reports, at the first
    // or the second flush from there on: the parent kills it there.
    for (int k = 0; k < load.writersToKill; ++k) {
        Writer& writer = nth(k, load.writersPerMount - 1 - k / mounts);
        writer.toKill = true;
        writer.stopFlush = 1 + k % 2;
    }
    for (int k = 0; k < load.writersToStall; ++k) {
        nth(k, k / mounts).toStall = true;
    }
    for (size_t k = 0; k < load.clockOffsets.size(); ++k) {
        nth(static_cast<int>(k), 1 + static_cast<int>(k) / mounts).clockOffset =
            load.clockOffsets[k];
    }
    for (Writer& writer : writers) {
        writer.pid = ::fork();
        if (writer.pid == 0) {
            ::close(release[1]);
            const int stopAt = writer.toStall  ? load.reportsPerWriter / 2
                               : writer.toKill ? load.reportsPerWriter / 3
                                               : -1;
            StartWriter(load, writer, self, release[0], stopAt, writer.stopFlush);
        }
    }
    ::close(release[0]);
    // Every writer's log open and waiting: each opens it before it reads the pipe.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = Clock::now();
    ::close(release[1]);  // every writer's read ends at once

    WriterOutcome outcome;
    const int third = static_cast<int>(writers.size()) * load.reportsPerWriter / 3;
    bool thirdSeen = load.onThird == nullptr;
    int alive = static_cast<int>(writers.size());
    while (alive > 0 && Clock::now() - start < kGiveUp) {
        int logged = 0;
        for (Writer& writer : writers) {
            if (writer.pid == 0) {
                logged += load.reportsPerWriter;
                continue;
            }
            int status = 0;
            if (::waitpid(writer.pid, &status, WNOHANG | WUNTRACED) == writer.pid) {
                if (WIFSTOPPED(status)) {
                    writer.stopped = true;
                    writer.stoppedAt = Clock::now();
                } else {
                    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                        outcome.notes.push_back("writer " + WriterName(writer) +
                                                " ended badly, status " + std::to_string(status));
                    }
                    writer.pid = 0;
                    --alive;
                    continue;
                }
            }
            if (writer.stopped && !writer.continued &&
                Clock::now() - writer.stoppedAt >= std::chrono::seconds(load.stallSeconds)) {
                ::kill(writer.pid, SIGCONT);
                writer.continued = true;
            }
            logged += ReportsLogged(writer.log);
            if (writer.toKill && writer.stopped) {
                ::kill(writer.pid, SIGKILL);
                // Reaped at once: a dead machine's process is gone, not a zombie that a lock
                // file could still name as alive.
                ::waitpid(writer.pid, nullptr, 0);
                writer.pid = 0;
                ++outcome.killed;
                --alive;
            }
        }
        if (!thirdSeen && logged >= third) {
            thirdSeen = true;
            load.onThird(load.onThirdContext);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Writer& writer : writers) {
        if (writer.pid != 0) {
            outcome.allEnded = false;
            outcome.notes.push_back("writer " + WriterName(writer) +
                                    " still running at the deadline");
            ::kill(writer.pid, SIGKILL);
            ::waitpid(writer.pid, nullptr, 0);
        }
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::time_t now = ::time(nullptr);

    int sampledFailures = 0;
    for (const Writer& writer : writers) {
        for (int report = 0; report < load.reportsPerWriter; ++report) {
            std::string token = ReportToken(writer.mount, writer.index, report);
            outcome.attempted[token] = ReportBlock(token);
        }
        std::ifstream in(writer.log);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields = Fields(line);
            if (fields[0] == "T" && fields.size() == 3 && !writer.clockOffset.empty()) {
                const long skew = std::atol(fields[1].c_str()) - static_cast<long>(now) +
                                  static_cast<long>(outcome.seconds + 0.5);
                outcome.notes.push_back("writer " + WriterName(writer) + " on " + fields[2] +
                                        ", clock " + writer.clockOffset + ": it read " +
                                        std::to_string(skew) + " s against this machine");
            } else if (fields[0] == "P" && fields.size() == 2 && writer.toKill) {
                outcome.notes.push_back("writer " + WriterName(writer) +
                                        " killed in the write of " + fields[1]);
            } else if (fields[0] == "P" && fields.size() == 2) {
                outcome.notes.push_back("writer " + WriterName(writer) +
                                        " stopped in the write of " + fields[1] + " for " +
                                        std::to_string(load.stallSeconds) + " s");
            } else if ((fields[0] == "S" || fields[0] == "F") && fields.size() >= 4) {
                Attempt attempt;
                attempt.token = fields[1];
                attempt.seconds = std::atol(fields[2].c_str()) / 1e6;
                attempt.reportName = fields[3];
                attempt.mount = writer.mount;
                attempt.told = fields[0] == "S";
                attempt.reason = fields.size() > 4 ? fields[4] : "";
                if (attempt.told) {
                    outcome.told.insert(attempt.token);
                    outcome.savedWaits.push_back(attempt.seconds);
                } else {
                    ++outcome.failed;
                    if (sampledFailures++ < 3) {
                        outcome.notes.push_back("failed: " + attempt.token + " " + attempt.reason);
                    }
                }
                if (writer.toStall && attempt.token == ReportToken(writer.mount, writer.index,
                                                                   load.reportsPerWriter / 2)) {
                    char took[96];
                    std::snprintf(
                        took, sizeof took, "the stopped report %s was told %s after %.1f s",
                        attempt.token.c_str(), attempt.told ? "saved" : "refused", attempt.seconds);
                    outcome.notes.push_back(took);
                }
                outcome.attempts.push_back(attempt);
            }
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(logs, ignored);
    return outcome;
}

}  // namespace radix::share

// The seam of the stalled writer: its process stops itself in the write of the report it was
// armed for, once the bytes are written and before they are flushed, as a machine that
// freezes mid-write. Every other call passes straight to the C library.
extern "C" int fsync(int fd) {
    using Call = int (*)(int);
    static const Call real = reinterpret_cast<Call>(::dlsym(RTLD_NEXT, "fsync"));
    if (radix::share::stallArmed && --radix::share::stallCountdown == 0) {
        radix::share::stallArmed = false;
        radix::share::LogLine(radix::share::stallLog, "P\t" + radix::share::stallToken);
        ::raise(SIGSTOP);
    }
    return real(fd);
}
