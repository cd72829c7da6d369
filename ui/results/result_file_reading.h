#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"
#include "core/results/report_folder_reading.h"
#include "core/results/result_file.h"

// The one place where the results window calls the core's reader of result files: a reading
// for the window's own thread, that waits for a lock held by another program as long as it is
// held, refuses at once what is not a regular file, and goes on from the last whole block of a
// file that only grew, and then reads the reports of the file's report folder.
namespace radix::ui {

class ReportRows;

/// What the window compares to see that a file changed: who it is, its size and its time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// The stamp of the file `path` names now; false, with the error number, when there is none.
bool StampOf(const HostPath& path, FileStamp& stamp, int& errorNumber);

/// Where a reading of a file may go on from: the end of its last whole block.
struct ResumePoint {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t offset = 0;
    std::int64_t lines = 0;  ///< the lines before `offset`
    /// The file's first bytes and those just before `offset`, to see they are unchanged.
    std::string head, before;
};

/// Shared by a reading and the window that waits for it.
struct ReadingProgress {
    std::atomic<bool> stop{false};            ///< set by the window: give up
    std::atomic<bool> waitingForLock{false};  ///< another program holds the file's lock
    std::atomic<std::int64_t> reports{0};     ///< read so far
};

/// What a reading keeps of a report folder's reports for the next: each report file's blocks
/// and damage, as a report's file never changes once it has its name. One reading at a time.
struct KeptReports {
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

struct ReadingOutcome {
    bool read = false;  ///< false: failed (see `failure`) or stopped
    FileFailure failure;
    bool missing = false;  ///< the result file is not there (its folder may be)
    bool resumed = false;  ///< read from the point asked for on, not from the start
    FileStamp stamp;       ///< of the file read, under its lock; on a failure, of what is there
    std::optional<ResumePoint> next;
    FolderOutcome folder;
};

/// Reads the result file `path` on the calling thread into `rows` and `problems`: from
/// `from` on when the file is the one read there and only grew since, otherwise from the
/// start. Waits for a lock another program holds until it is released or `progress.stop`
/// is set. Then, under the same lock, the reports of its report folder go to `folderRows`,
/// in the order of their names, those in `kept` taken from there unopened; `kept` is left
/// holding the folder's reports as they stand.
ReadingOutcome ReadResultFileFrom(const HostPath& path, const std::optional<ResumePoint>& from,
                                  ReportRows& rows, std::vector<ResultFileProblem>& problems,
                                  ReadingProgress& progress, ReportRows& folderRows,
                                  KeptReports& kept);

/// The bytes of result files that readings have gone through, counted from the program's
/// start; tests see from it how much of a file was read again.
std::uint64_t ResultBytesReadSoFar();

}  // namespace radix::ui
