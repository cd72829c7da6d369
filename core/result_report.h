#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "file_failure.h"
#include "host_path.h"
#include "student_info.h"
#include "work_run.h"

namespace radix {

/// A result report that could not be written. `what()` is Windows-1251 text naming the file
/// and the system's reason.
class ResultReportError : public std::runtime_error {
public:
    ResultReportError(const std::string& message, FileFailure failure)
        : std::runtime_error(message), failure_(failure) {}

    const FileFailure& failure() const { return failure_; }

private:
    FileFailure failure_;
};

/// The fixed parts of a report block, in Windows-1251: what writes a block and what reads
/// one back share them.
struct ResultReportLayout {
    static constexpr size_t kBoxWidth = 60;
    static constexpr size_t kLineCount = 12;
    /// The fewest bytes a block can take and still be read back (its box lines the box's
    /// width, each ended by a line feed alone, then the empty line): a file of N bytes holds
    /// at most N / this many blocks.
    static constexpr size_t kSmallestBlockBytes = (kLineCount - 1) * (kBoxWidth + 1) + 1;

    std::string border;        ///< "+" across the box
    std::string emptyBoxLine;  ///< "+", blanks, "+"
    std::string surname, firstName, classGroup, workFile, answered, correct, grade;  ///< labels
};

const ResultReportLayout& ReportLayout();

/// The 12 lines of a report block, each ended by CR LF.
std::string FormatResultReport(const WorkRun& run, const StudentInfo& student);

/// Where a report was saved.
struct SavedReport {
    /// A file of its own in the report folder beside the result file (report_folder.h).
    bool inReportFolder = false;
    /// That file, or the result file itself.
    HostPath path;
};

/// Saves one report block for the result file `file`, whole or not at all, and only once it
/// reads back whole. On a share (see file_system_kind.h) it becomes a file of its own in the
/// report folder beside the result file, named `reportName` (empty: a name made from the block,
/// the time and a random part; see report_folder.h), so that no lock is shared by a class.
/// Where that folder cannot be used, on a share, or where there are no fcntl locks, a lock
/// file beside the result file excludes every machine (dot_lock.h), and the block goes at the
/// end the server holds; one written over by another machine is written once more at the new
/// end. A failed or short write is cut back only when certainly this call's alone. The folders
/// are opened without following a link put in the path after it was resolved, and a new file
/// gets the write bits its folder gives. Refuses names with a NUL byte, hidden names (a
/// component as written, the file the links lead to, or its folder), and files that are not
/// empty and do not begin as a result file. Throws ResultReportError.
SavedReport AppendResultBlock(const HostPath& file, std::string_view block,
                              std::string reportName = {});

/// Appends the report of `run` to the result file of its work. Writes nothing while no work
/// has been loaded. The block is on disk when the call returns; throws ResultReportError.
SavedReport WriteResultReport(const WorkRun& run, const StudentInfo& student);

}  // namespace radix
