// Reading a followed result file again: from where its last whole block ended when it only
// grew, otherwise from its start, and then its report folder.
#include "core/results/result_file_following.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/files/posix_file.h"
#include "core/report/report_layout.h"

namespace radix {
namespace {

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
// The lines of a report block after its first.
constexpr std::int64_t kLinesAfterBlockStart = 11;

std::atomic<std::uint64_t> bytesReadSoFar{0};

struct Stopped {};

FileStamp StampFrom(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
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
    Taker(FollowedReportsVisitor& visitor, std::vector<ResultFileProblem>& problems,
          FollowingProgress& progress, std::int64_t linesBefore)
        : visitor_(visitor), problems_(problems), progress_(progress), linesBefore_(linesBefore) {}

    void OnRecord(const ResultRecordView& report) override {
        ResultRecordView moved = report;
        moved.line += linesBefore_;
        visitor_.OnFileReport(moved);
        lastLine = moved.line;
        damageAfterLast = false;
        if (++reports % kReportsBetweenLooks == 0) {
            progress_.reports.store(reports, std::memory_order_relaxed);
            if (progress_.stop.load(std::memory_order_relaxed)) {
                throw Stopped{};
            }
        }
    }
    void OnRowsAt(std::string_view rows, const ResultGradeCounts& grades, std::int64_t lineOffset,
                  bool batchBegins) override {
        std::int64_t count = 0;
        for (std::int64_t ofGrade : grades) {
            count += ofGrade;
        }
        if (count == 0) {
            return;
        }
        lastLine = visitor_.OnFileRows(rows, lineOffset + linesBefore_, batchBegins);
        damageAfterLast = false;
        const std::int64_t before = reports;
        reports += count;
        if (before / kReportsBetweenLooks != reports / kReportsBetweenLooks) {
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

    const ResultRowFormat* RowFormat() const { return visitor_.FileRowFormat(); }

    std::int64_t reports = 0;
    std::int64_t lastLine = 0;  ///< where the last report read starts; 0: none
    bool damageAfterLast = false;

private:
    FollowedReportsVisitor& visitor_;
    std::vector<ResultFileProblem>& problems_;
    FollowingProgress& progress_;
    std::int64_t linesBefore_;
};

// Takes the file's shared lock, trying again while another program holds it. The lock is the
// process's: the core's reader, opening the file again, is granted it at once.
bool WaitForLock(int fd, FollowingProgress& progress, FileFailure& failure) {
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
        PointAt(fd, stamp, end, taker.lastLine == 0 ? 0 : taker.lastLine + kLinesAfterBlockStart);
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
bool ReadWhole(int fd, Taker& taker, FollowedReading& outcome) {
    ResultReading reading;
    reading.format = taker.RowFormat();
    if (!ReadOpenResultFile(fd, taker, outcome.failure, reading)) {
        return false;
    }
    outcome.bytesRead = static_cast<std::uint64_t>(outcome.stamp.size);
    // A writer that takes no lock may have added to the file meanwhile: then where the reading
    // ended is not known, and the next one starts over.
    struct stat after {};
    if (::fstat(fd, &after) == 0 && after.st_size == outcome.stamp.size) {
        outcome.next = NextAfterWhole(fd, outcome.stamp, taker,
                                      static_cast<std::uint64_t>(outcome.stamp.size));
    }
    return true;
}

bool ReadGrowth(int fd, const ResumePoint& from, Taker& taker, FollowedReading& outcome) {
    std::string bytes;
    int error = 0;
    if (!ReadAt(fd, from.offset, static_cast<std::size_t>(outcome.stamp.size) - from.offset, bytes,
                error)) {
        outcome.failure = FileFailure::System(error);
        return false;
    }
    outcome.bytesRead = bytes.size();
    ParseResultText(bytes, taker);
    outcome.resumed = true;
    if (taker.lastLine == 0) {
        // Nothing whole yet (a block being written without the lock): go on from here again.
        outcome.next = from;
        return true;
    }
    std::int64_t linesInGrowth = taker.lastLine + kLinesAfterBlockStart - from.lines;
    std::size_t wholeEnd = AfterLines(bytes, linesInGrowth);
    outcome.next =
        PointAt(fd, outcome.stamp, from.offset + wholeEnd, taker.lastLine + kLinesAfterBlockStart);
    return true;
}

// Takes the reports of a report folder, keeping each report's file's blocks for the next
// reading, and those kept from the last in place of opening their files again.
class FolderTaker final : public ReportFolderVisitor {
public:
    FolderTaker(FollowedReportsVisitor& visitor, FolderReportsRead& known, FolderOutcome& outcome,
                FollowingProgress& progress)
        : visitor_(visitor), known_(known), outcome_(outcome), progress_(progress) {}

    bool KeepsReport(const std::string& name) override {
        auto found = known_.reports.find(name);
        if (found == known_.reports.end()) {
            return false;
        }
        for (const ResultRecord& record : found->second.records) {
            visitor_.OnFolderReport(ViewOf(record));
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
        current_ = &known_.reports[name];
        *current_ = {};
    }
    void OnRecord(const ResultRecordView& report) override {
        visitor_.OnFolderReport(report);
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
        known_.reports.erase(name);
        current_ = &dropped_;
        outcome_.unread.push_back({name, failure});
    }

private:
    FollowedReportsVisitor& visitor_;
    FolderReportsRead& known_;
    FolderOutcome& outcome_;
    FollowingProgress& progress_;
    std::string name_;
    FolderReportsRead::Report* current_ = &dropped_;
    FolderReportsRead::Report dropped_;
};

void ReadFolder(const HostPath& path, int lockedFd, FollowedReportsVisitor& visitor,
                FolderReportsRead& known, FollowingProgress& progress, FolderOutcome& outcome) {
    FolderTaker taker(visitor, known, outcome, progress);
    try {
        outcome.read = ReadReportFolder(path, lockedFd, taker, outcome.listing);
    } catch (const Stopped&) {
        outcome.read = false;
        known.reports.clear();  // a report's file may have been cut short
        return;
    }
    // The reports collected or taken away since are kept no longer.
    std::erase_if(known.reports, [&](const auto& report) {
        return !std::binary_search(outcome.listing.reports.begin(), outcome.listing.reports.end(),
                                   report.first);
    });
}

// The result file's part of a reading; gives whether its lock is held on `file` afterwards.
bool ReadFile(const HostPath& path, const std::optional<ResumePoint>& from,
              FollowedReportsVisitor& visitor, FollowingProgress& progress, UniqueFd& file,
              FollowedReading& outcome) {
    struct stat info {};
    if (!OpenResultFileForReading(path, file, info, outcome.failure)) {
        outcome.missing = outcome.failure == FileFailure::System(ENOENT);
        // What is there instead, if anything, to see when it changes.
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
    Taker taker(visitor, outcome.problems, progress, resume ? from->lines : 0);
    visitor.ExpectBytes(static_cast<std::uint64_t>(outcome.stamp.size) -
                        (resume ? from->offset : 0));
    try {
        outcome.read = resume ? ReadGrowth(file.get(), *from, taker, outcome)
                              : ReadWhole(file.get(), taker, outcome);
    } catch (const Stopped&) {
        outcome.read = false;
        outcome.next.reset();
    }
    bytesReadSoFar += outcome.bytesRead;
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

bool OnlyGrew(int fd, const ResumePoint& from, const FileStamp& now) {
    if (now.device != from.device || now.inode != from.inode ||
        static_cast<std::uint64_t>(now.size) < from.offset ||
        static_cast<std::uint64_t>(now.size) - from.offset > kLongestGrowth) {
        return false;
    }
    std::string head, before;
    int error = 0;
    return ReadAt(fd, 0, from.head.size(), head, error) && head == from.head &&
           ReadAt(fd, from.offset - from.before.size(), from.before.size(), before, error) &&
           before == from.before;
}

FollowedReading ReadFollowedResultFile(const HostPath& path, const std::optional<ResumePoint>& from,
                                       FollowedReportsVisitor& visitor, FollowingProgress& progress,
                                       FolderReportsRead& known) {
    FollowedReading outcome;
    UniqueFd file;
    const bool locked = ReadFile(path, from, visitor, progress, file, outcome);
    if (!progress.stop) {
        ReadFolder(path, locked ? file.get() : -1, visitor, known, progress, outcome.folder);
    }
    return outcome;
}

std::uint64_t ResultBytesReadSoFar() {
    return bytesReadSoFar.load();
}

}  // namespace radix
