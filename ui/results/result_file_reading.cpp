// Reading a result file for the results window, through the core's reader.
#include "ui/results/result_file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/files/posix_file.h"
#include "core/report/report_layout.h"
#include "core/results/result_file.h"
#include "ui/results/report_rows.h"

namespace radix::ui {
namespace {

// The window keeps every report anyway, so the memory of a few more parse threads is nothing
// beside it, and a class archive opens sooner.
constexpr unsigned kParseThreads = 6;
// How often a lock held by another program is tried again.
constexpr int kLockRetryMs = 50;
// How much of the file's start, and of what comes before the place a reading goes on from, must
// be as it was: more than a block's closing lines, so that a file rewritten with other reports
// is not taken as grown. A report changed in the middle, the file's length kept, is not seen.
constexpr std::size_t kKeptBytes = 256;
// A file that grew by more than this is read again whole: the parallel reader of the whole
// file is then faster than the growth read in one piece, and holds less.
constexpr std::uint64_t kLongestGrowth = std::uint64_t{64} << 20;
// How often a reading looks whether it is to stop.
constexpr std::int64_t kReportsBetweenLooks = 4096;

std::atomic<std::uint64_t> bytesRead{0};

struct Stopped {};

std::int64_t ModifiedNs(const struct stat& info) {
    return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

FileStamp StampFrom(const struct stat& info) {
    return {info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size), ModifiedNs(info)};
}

// Reads `size` bytes at `offset`, fewer at the file's end; false on an error.
bool ReadAt(int fd, std::uint64_t offset, std::size_t size, std::string& bytes, int& error) {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got =
            ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = errno;
            return false;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return true;
}

// Whether `bytes` end as a report block does: its closing border, then the empty line.
bool EndsAfterBlock(std::string_view bytes) {
    for (std::string_view end : {"\r\n\r\n", "\n\r\n", "\r\n\n", "\n\n"}) {
        if (bytes.ends_with(end)) {
            bytes.remove_suffix(end.size());
            return bytes.ends_with(ReportLayout().border);
        }
    }
    return false;
}

// Takes the reports and problems of a reading, line numbers moved on by the lines before the
// place it started, and notes what the place to go on from needs.
class Taker final : public ResultFileVisitor {
public:
    Taker(ReportRows& rows, std::vector<ResultFileProblem>& problems, ReadingProgress& progress,
          std::int64_t linesBefore)
        : rows_(rows), problems_(problems), progress_(progress), linesBefore_(linesBefore) {}

    void OnRecord(const ResultRecordView& report) override {
        ResultRecordView moved = report;
        moved.line += linesBefore_;
        rows_.Add(moved);
        lastLine = moved.line;
        damageAfterLast = false;
        if (++reports % kReportsBetweenLooks == 0) {
            progress_.reports.store(reports, std::memory_order_relaxed);
            if (progress_.stop.load(std::memory_order_relaxed)) {
                throw Stopped{};
            }
        }
    }
    void OnProblem(const ResultFileProblem& problem) override {
        ResultFileProblem moved = problem;
        for (std::int64_t* line : {&moved.line, &moved.firstSkipped, &moved.lastSkipped}) {
            if (*line > 0) {
                *line += linesBefore_;
            }
        }
        problems_.push_back(std::move(moved));
        damageAfterLast = true;
    }

    std::int64_t reports = 0;
    std::int64_t lastLine = 0;  ///< where the last report read starts; 0: none
    bool damageAfterLast = false;

private:
    ReportRows& rows_;
    std::vector<ResultFileProblem>& problems_;
    ReadingProgress& progress_;
    std::int64_t linesBefore_;
};

// Takes the file's shared lock, trying again while another program holds it. The lock is the
// process's: the core's reader, opening the file again, is granted it at once.
bool WaitForLock(int fd, ReadingProgress& progress, FileFailure& failure) {
    for (;;) {
        int error = 0;
        switch (LockWholeFile(fd, F_RDLCK, 0, error)) {
            case LockOutcome::Locked:
            case LockOutcome::Unsupported:
                progress.waitingForLock = false;
                return true;
            case LockOutcome::Failed:
                failure = FileFailure::System(error);
                return false;
            case LockOutcome::TimedOut:
                break;
        }
        progress.waitingForLock = true;
        if (progress.stop) {
            return false;
        }
        SleepMilliseconds(kLockRetryMs);
    }
}

std::optional<ResumePoint> PointAt(int fd, const FileStamp& stamp, std::uint64_t offset,
                                   std::int64_t lines) {
    ResumePoint point{stamp.device, stamp.inode, offset, lines, {}, {}};
    std::uint64_t keep = std::min<std::uint64_t>(offset, kKeptBytes);
    int error = 0;
    if (!ReadAt(fd, offset - keep, static_cast<std::size_t>(keep), point.before, error) ||
        point.before.size() != keep ||
        !ReadAt(fd, 0, static_cast<std::size_t>(keep), point.head, error)) {
        return std::nullopt;
    }
    return point;
}

// Where a reading that ended at `end` may go on from: there, when the file ends right after the
// last report's block. A file ending in damage is read again from its start.
std::optional<ResumePoint> NextAfterWhole(int fd, const FileStamp& stamp, const Taker& taker,
                                          std::uint64_t end) {
    if (taker.damageAfterLast || (taker.lastLine == 0 && end > 0)) {
        return std::nullopt;
    }
    std::optional<ResumePoint> point =
        PointAt(fd, stamp, end, taker.lastLine == 0 ? 0 : taker.lastLine + 11);
    if (point && end > 0 && !EndsAfterBlock(point->before)) {
        return std::nullopt;
    }
    return point;
}

// The offset in `bytes` after `lines` line ends.
std::size_t AfterLines(std::string_view bytes, std::int64_t lines) {
    std::size_t at = 0;
    for (std::int64_t line = 0; line < lines && at < bytes.size(); ++line) {
        std::size_t end = bytes.find('\n', at);
        at = end == std::string_view::npos ? bytes.size() : end + 1;
    }
    return at;
}

// Read through the descriptor whose lock is held, so that the report folder read after it
// is read under the same lock.
bool ReadWhole(int fd, const FileStamp& stamp, Taker& taker, ReadingOutcome& outcome) {
    if (!ReadOpenResultFile(fd, taker, outcome.failure, {.workers = kParseThreads})) {
        return false;
    }
    bytesRead += static_cast<std::uint64_t>(stamp.size);
    // A writer that takes no lock may have added to the file meanwhile: then where the reading
    // ended is not known, and the next one starts over.
    struct stat after {};
    if (::fstat(fd, &after) == 0 && after.st_size == stamp.size) {
        outcome.next = NextAfterWhole(fd, stamp, taker, static_cast<std::uint64_t>(stamp.size));
    }
    return true;
}

bool ReadGrowth(int fd, const ResumePoint& from, const FileStamp& stamp, Taker& taker,
                ReadingOutcome& outcome) {
    std::string bytes;
    int error = 0;
    if (!ReadAt(fd, from.offset, static_cast<std::size_t>(stamp.size) - from.offset, bytes,
                error)) {
        outcome.failure = FileFailure::System(error);
        return false;
    }
    bytesRead += bytes.size();
    ParseResultText(bytes, taker);
    outcome.resumed = true;
    if (taker.lastLine == 0) {
        // Nothing whole yet (a block being written without the lock): go on from here again.
        outcome.next = from;
        return true;
    }
    std::int64_t linesInGrowth = taker.lastLine + 11 - from.lines;
    std::size_t wholeEnd = AfterLines(bytes, linesInGrowth);
    outcome.next = PointAt(fd, stamp, from.offset + wholeEnd, taker.lastLine + 11);
    return true;
}

// Whether the file is the one `from` was read in, the same up to `from`, and not shorter.
bool OnlyGrew(int fd, const ResumePoint& from, const FileStamp& stamp) {
    if (stamp.device != from.device || stamp.inode != from.inode ||
        static_cast<std::uint64_t>(stamp.size) < from.offset ||
        static_cast<std::uint64_t>(stamp.size) - from.offset > kLongestGrowth) {
        return false;
    }
    std::string head, before;
    int error = 0;
    return ReadAt(fd, 0, from.head.size(), head, error) && head == from.head &&
           ReadAt(fd, from.offset - from.before.size(), from.before.size(), before, error) &&
           before == from.before;
}

// Takes the reports of a report folder into rows, keeping each report's file's blocks for the
// next reading, and those kept from the last in place of opening their files again.
class FolderTaker final : public ReportFolderVisitor {
public:
    FolderTaker(ReportRows& rows, KeptReports& kept, FolderOutcome& outcome,
                ReadingProgress& progress)
        : rows_(rows), kept_(kept), outcome_(outcome), progress_(progress) {}

    bool KeepsReport(const std::string& name) override {
        auto found = kept_.reports.find(name);
        if (found == kept_.reports.end()) {
            return false;
        }
        for (const ResultRecord& record : found->second.records) {
            rows_.Add(ViewOf(record));
        }
        for (const ResultFileProblem& problem : found->second.problems) {
            outcome_.problems.push_back({name, problem});
        }
        return true;
    }
    void StartReportFile(const std::string& name) override {
        if (progress_.stop.load(std::memory_order_relaxed)) {
            throw Stopped{};
        }
        name_ = name;
        current_ = &kept_.reports[name];
        *current_ = {};
    }
    void OnRecord(const ResultRecordView& report) override {
        rows_.Add(report);
        CopyRecord(report, current_->records.emplace_back());
    }
    void OnProblem(const ResultFileProblem& problem) override {
        current_->problems.push_back(problem);
        outcome_.problems.push_back({name_, problem});
    }
    void OnUnreadReport(const std::string& name, const FileFailure& failure) override {
        if (name.empty()) {
            outcome_.failure = failure;
            return;
        }
        // Read again next time: it may be readable then.
        kept_.reports.erase(name);
        current_ = &dropped_;
        outcome_.unread.push_back({name, failure});
    }

private:
    ReportRows& rows_;
    KeptReports& kept_;
    FolderOutcome& outcome_;
    ReadingProgress& progress_;
    std::string name_;
    KeptReports::Report* current_ = &dropped_;
    KeptReports::Report dropped_;
};

void ReadFolder(const HostPath& path, int lockedFd, ReportRows& rows, KeptReports& kept,
                ReadingProgress& progress, FolderOutcome& outcome) {
    FolderTaker taker(rows, kept, outcome, progress);
    try {
        outcome.read = ReadReportFolder(path, lockedFd, taker, outcome.listing);
    } catch (const Stopped&) {
        outcome.read = false;
        kept.reports.clear();  // a report's file may have been cut short
        return;
    }
    // The reports collected or taken away since are kept no longer.
    std::erase_if(kept.reports, [&](const auto& report) {
        return !std::binary_search(outcome.listing.reports.begin(), outcome.listing.reports.end(),
                                   report.first);
    });
}

// The result file's part of a reading; gives whether its lock is held on `file` afterwards.
bool ReadFile(const HostPath& path, const std::optional<ResumePoint>& from, ReportRows& rows,
              std::vector<ResultFileProblem>& problems, ReadingProgress& progress, UniqueFd& file,
              ReadingOutcome& outcome) {
    struct stat info {};
    if (!OpenResultFileForReading(path, file, info, outcome.failure)) {
        outcome.missing = outcome.failure == FileFailure::System(ENOENT);
        // What is there instead, if anything, for the window to see when it changes.
        int error = 0;
        StampOf(path, outcome.stamp, error);
        return false;
    }
    outcome.stamp = StampFrom(info);
    if (!WaitForLock(file.get(), progress, outcome.failure)) {
        return false;
    }
    if (::fstat(file.get(), &info) != 0) {
        outcome.failure = FileFailure::System(errno);
        return true;
    }
    outcome.stamp = StampFrom(info);
    bool resume = from && OnlyGrew(file.get(), *from, outcome.stamp);
    Taker taker(rows, problems, progress, resume ? from->lines : 0);
    rows.Reserve(static_cast<std::uint64_t>(outcome.stamp.size) - (resume ? from->offset : 0));
    try {
        outcome.read = resume ? ReadGrowth(file.get(), *from, outcome.stamp, taker, outcome)
                              : ReadWhole(file.get(), outcome.stamp, taker, outcome);
    } catch (const Stopped&) {
        outcome.read = false;
        outcome.next.reset();
    }
    progress.reports = taker.reports;
    return true;
}

}  // namespace

// Asked of the server itself: a FUSE mount (sshfs, gvfs) answers stat from its cache, even one
// that forces a sync, and would never see a classmate's report appended through another machine;
// opening the file is what makes it ask the server. Only a regular file is opened, and without
// blocking: what else stands there is told by the plain stat, and refused by the reading.
bool StampOf(const HostPath& path, FileStamp& stamp, int& errorNumber) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        errorNumber = errno;
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.valid() && ::fstat(file.get(), &info) != 0) {
            errorNumber = errno;
            return false;
        }
    }
    stamp = StampFrom(info);
    return true;
}

ReadingOutcome ReadResultFileFrom(const HostPath& path, const std::optional<ResumePoint>& from,
                                  ReportRows& rows, std::vector<ResultFileProblem>& problems,
                                  ReadingProgress& progress, ReportRows& folderRows,
                                  KeptReports& kept) {
    ReadingOutcome outcome;
    UniqueFd file;
    const bool locked = ReadFile(path, from, rows, problems, progress, file, outcome);
    if (!progress.stop) {
        ReadFolder(path, locked ? file.get() : -1, folderRows, kept, progress, outcome.folder);
    }
    return outcome;
}

std::uint64_t ResultBytesReadSoFar() {
    return bytesRead.load();
}

}  // namespace radix::ui
