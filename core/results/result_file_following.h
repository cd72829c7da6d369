#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"
#include "core/results/report_folder_reading.h"
#include "core/results/result_file.h"

// Following a result file that students append to while it is shown: what tells that it
// changed, where a reading may go on from when it only grew, and a reading that goes on from
// there or starts over, with the reports of the file's report folder. A reading waits for a
// lock held by another program as long as it is held and refuses at once what is not a
// regular file.
namespace radix {

/// What is compared to see that a file changed: who it is, its size and its time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// The stamp of the file `path` names now; false, with the error number, when there is none.
bool StampOf(const HostPath& path, FileStamp& stamp, int& errorNumber);

/// Where a reading of a file may go on from: the end of its last whole block.
struct ResumePoint {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t offset = 0;
    std::int64_t lines = 0;  ///< the lines before `offset`
    /// The file's first bytes and those just before `offset`, to see they are unchanged.
    std::string head, before;
};

/// Whether the file open as `fd`, whose stamp is `now`, is the one `from` was read in, the
/// same up to `from`, and grown by no more than is worth reading in one piece.
bool OnlyGrew(int fd, const ResumePoint& from, const FileStamp& now);

/// Shared by a reading and the one that waits for it, on any threads.
struct FollowingProgress {
    std::atomic<bool> stop{false};            ///< set by the waiter: give up
    std::atomic<bool> waitingForLock{false};  ///< another program holds the file's lock
    std::atomic<std::int64_t> reports{0};     ///< read so far
};

/// What a reading keeps of a report folder's reports for the next: each report file's blocks
/// and damage, as a report's file never changes once it has its name. One reading at a time.
struct FolderReportsRead {
    struct Report {
        std::vector<ResultRecord> records;
        std::vector<ResultFileProblem> problems;
    };
    std::map<std::string, Report> reports;  ///< by the name of the report's file
};

/// A damaged stretch in a report's own file in the report folder.
struct ReportProblem {
    std::string report;  ///< the file's name in the folder, host bytes
    ResultFileProblem problem;
};

/// A report's file in the report folder that is there but could not be read.
struct UnreadReport {
    std::string report;
    FileFailure failure;
};

/// What the reading of a result file's report folder found.
struct FolderOutcome {
    bool read = false;  ///< listed, or found missing; false: failed (see `failure`) or stopped
    FileFailure failure;
    ReportFolderListing listing;
    std::vector<ReportProblem> problems;
    std::vector<UnreadReport> unread;
};

/// What a reading of a followed result file found.
struct FollowedReading {
    bool read = false;  ///< false: failed (see `failure`) or stopped
    FileFailure failure;
    bool missing = false;  ///< the result file is not there (its folder may be)
    bool resumed = false;  ///< read from the point asked for on, not from the start
    FileStamp stamp;       ///< of the file read, under its lock; on a failure, of what is there
    std::optional<ResumePoint> next;
    /// The damaged stretches of what was read, lines counted from the file's start.
    std::vector<ResultFileProblem> problems;
    std::uint64_t bytesRead = 0;  ///< of the result file
    FolderOutcome folder;
};

/// Receives the reports of a reading, on the reading's thread.
class FollowedReportsVisitor {
public:
    virtual ~FollowedReportsVisitor() = default;
    /// About `bytes` of the result file are to be read: room for their reports may be made.
    virtual void ExpectBytes(std::uint64_t /*bytes*/) {}
    /// A report of the result file, its line counted from the file's start.
    virtual void OnFileReport(const ResultRecordView& report) = 0;
    /// What writes the reports of a large result file as rows on the reading's workers, given
    /// to OnFileRows in place of OnFileReport; none: each report is given to OnFileReport.
    virtual const ResultRowFormat* FileRowFormat() const { return nullptr; }
    /// Reports written by FileRowFormat, as ResultFileVisitor::OnRowsAt gives them, their
    /// lines moved to the file's by `lineOffset`; gives the line of the last of them.
    virtual std::int64_t OnFileRows(std::string_view /*rows*/, std::int64_t /*lineOffset*/,
                                    bool /*batchBegins*/) {
        return 0;
    }
    /// A report of the report folder, in the order of the report files' names.
    virtual void OnFolderReport(const ResultRecordView& report) = 0;
};

/// Reads the result file `path`: from `from` on when the file is the one read there and only
/// grew since, otherwise from the start. Waits for a lock another program holds until it is
/// released or `progress.stop` is set. Then, under the same lock, the reports of its report
/// folder, those in `known` taken from there unopened; `known` is left holding the folder's
/// reports as they stand.
FollowedReading ReadFollowedResultFile(const HostPath& path, const std::optional<ResumePoint>& from,
                                       FollowedReportsVisitor& visitor, FollowingProgress& progress,
                                       FolderReportsRead& known);

/// The bytes of result files that readings have gone through, counted from the program's
/// start; tests see from it how much of a file was read again.
std::uint64_t ResultBytesReadSoFar();

}  // namespace radix
