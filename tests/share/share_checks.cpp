// Checks of the report append and the work save on a share seen through two mounts, as two
// machines of a class see it, judged on the server's own folder. Run it under
// with_shares.sh, which sets RADIX_SHARE_SERVER_DIR, RADIX_SHARE_MOUNT1 and RADIX_SHARE_MOUNT2:
//   share_checks stress WRITERS_PER_MOUNT REPORTS KILLS
//   share_checks full     (the server's folder must be a small tmpfs)
//   share_checks save
// Prints what it found and exits 0 only when every promise held. The columns: reports told
// saved, and of those found whole once (intact), only in part (torn), not at all (lost) or
// more than once (dup); appends that failed with a reason; writers SIGKILLed; whole reports
// whose writer was not told (unconf: failed or killed meanwhile); bytes outside every whole
// report (stray); the reports the program's own reader gives back (reader).
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "core/host_path.h"
#include "core/work_file.h"
#include "report_census.h"
#include "share_writers.h"

namespace radix::share {
namespace {

constexpr const char* kResultFile = "class.res";
constexpr int kSettleMilliseconds = 2000;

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

std::string Kind() {
    const char* kind = std::getenv("RADIX_SHARE_KIND");
    return kind != nullptr ? kind : "?";
}

void PrintHeader() {
    std::printf("%-6s %-10s %5s %6s %5s %5s %5s %6s %6s %6s %6s %7s %7s\n", "kind", "load", "told",
                "intact", "torn", "lost", "dup", "failed", "killed", "unconf", "stray", "reader",
                "seconds");
}

void PrintRow(const std::string& load, const CensusCounts& c, const WriterOutcome& o) {
    std::printf("%-6s %-10s %5d %6d %5d %5d %5d %6d %6d %6d %6zu %7d %7.1f\n", Kind().c_str(),
                load.c_str(), c.told, c.intact, c.torn, c.lost, c.duplicated, o.failed, o.killed,
                c.unconfirmed, c.strayBytes, c.readerRecords, o.seconds);
    for (const std::string& reason : o.sampleFailures) {
        std::printf("    failed: %s\n", reason.c_str());
    }
}

// Every report a writer was told was saved is on the server once and whole, and the
// program's own reader gives back every whole block.
bool Judge(const CensusCounts& c) {
    bool holds = c.Holds() && c.told > 0 && c.readerRecords >= c.intact + c.unconfirmed;
    if (c.told == 0) {
        std::printf("FAIL: no writer was told any report was saved\n");
    } else if (!c.Holds()) {
        std::printf("FAIL: %d torn, %d lost, %d duplicated of %d reports told saved\n", c.torn,
                    c.lost, c.duplicated, c.told);
    } else if (!holds) {
        std::printf("FAIL: the reader gives back %d of %d whole blocks\n", c.readerRecords,
                    c.intact + c.unconfirmed);
    }
    return holds;
}

int Stress(int writersPerMount, int reports, int kills) {
    std::string server = Env("RADIX_SHARE_SERVER_DIR");
    WriterLoad load{{Env("RADIX_SHARE_MOUNT1"), Env("RADIX_SHARE_MOUNT2")},
                    kResultFile,
                    writersPerMount,
                    reports,
                    kills};
    WriterOutcome outcome = RunWriters(load);
    CensusCounts counts =
        TakeCensus(ReadAll(server + "/" + kResultFile), outcome.attempted, outcome.told);
    PrintHeader();
    PrintRow("2x" + std::to_string(writersPerMount) + "x" + std::to_string(reports), counts,
             outcome);
    return Judge(counts) ? 0 : 1;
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

// A classmate's reports stay whole when a report fails for want of room: mount 1 looks at the
// file, mount 2 appends many reports, the share fills up, and mount 1's reports fail.
int Full() {
    std::string server = Env("RADIX_SHARE_SERVER_DIR");
    std::string mounts[2] = {Env("RADIX_SHARE_MOUNT1"), Env("RADIX_SHARE_MOUNT2")};
    std::string serverFile = server + "/" + kResultFile;
    WriterOutcome outcome;
    auto append = [&](int mount, int report) {
        std::string token = ReportToken(mount, 0, report);
        std::string block = ReportBlock(token);
        outcome.attempted[token] = block;
        std::string reason;
        if (!AppendReport(mounts[mount - 1], kResultFile, block, reason)) {
            std::printf("    failed: %s %s\n", token.c_str(), reason.c_str());
            return false;
        }
        outcome.told.insert(token);
        return true;
    };
    bool setUp = append(1, 0);
    ReadAll(mounts[0] + "/" + kResultFile);  // mount 1 has seen the file as it was
    for (int report = 0; report < 22; ++report) {
        setUp = append(2, report) && setUp;
    }
    if (!setUp) {
        std::printf("FAIL: reports failed before the share was full\n");
        return 1;
    }
    std::string filler = FillServer(server);
    std::printf("full share: the server's file holds %zu bytes\n", ReadAll(serverFile).size());
    for (int report = 1; report <= 3; ++report) {
        bool told = append(1, report);
        outcome.failed += told ? 0 : 1;
        std::printf(
            "  append through mount 1 on the full share: %s; the server's file holds %zu "
            "bytes\n",
            told ? "told saved" : "failed", ReadAll(serverFile).size());
    }
    std::string after = ReadAll(serverFile);
    ::unlink(filler.c_str());
    CensusCounts counts = TakeCensus(after, outcome.attempted, outcome.told);
    PrintHeader();
    PrintRow("full", counts, outcome);
    bool holds = Judge(counts);
    if (outcome.failed == 0) {
        std::printf("FAIL: no append failed on the full share, so nothing was tried\n");
        holds = false;
    }
    return holds ? 0 : 1;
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
    std::string command = argc > 1 ? argv[1] : "";
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (command == "stress" && argc == 5) {
        return Stress(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (command == "full" && argc == 2) {
        return Full();
    }
    if (command == "save" && argc == 2) {
        return Save();
    }
    std::fprintf(stderr, "usage: %s stress WRITERS_PER_MOUNT REPORTS KILLS | full | save\n",
                 argv[0]);
    return 2;
}
