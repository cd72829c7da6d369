// The saving of a report block for a result file: on a share a file of its own in the report
// folder, elsewhere an append under the result file's locks; and the mode a new result file
// gets.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"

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

/// The mode of a new result file made with `created` (what the umask let through) in a folder
/// of mode `folderMode`: whoever may write in the folder may also read and write the file, so
/// that the first student's umask does not shut the class out.
mode_t NewResultFileMode(mode_t folderMode, mode_t created);

}  // namespace radix
