#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "core/files/file_failure.h"
#include "core/files/host_path.h"
#include "core/files/posix_file.h"
#include "core/files/share_lock.h"
#include "core/report/result_append.h"

// The result file itself, opened for appending under the locks that every writer of it
// honours: what a report takes where there is no report folder, and what a collection of the
// report folder takes for all its reports at once.
namespace radix {

/// The folder of a result file, opened without following a link put into the path after it
/// was resolved, and the file's name in it.
struct ResultFileFolder {
    UniqueFd folder;
    std::string folderPath;  ///< resolved, without links
    std::string name;
};

/// Resolves `file` to its folder and name and opens the folder. Refuses names with a NUL byte,
/// hidden names, and a name that stands for something other than a regular file (or nothing).
/// Throws ResultReportError.
ResultFileFolder OpenResultFileFolder(const HostPath& file);

/// The same, without looking at the file itself (a report folder beside it needs no look).
ResultFileFolder OpenFolderOfResultFile(const HostPath& file);

/// Refuses a name that stands for something other than a regular file (or nothing).
void CheckResultFileKind(const ResultFileFolder& opened, const HostPath& file);

/// The error that names the result file `file` and the failure.
ResultReportError ResultFileFailure(const HostPath& file, FileFailure failure);

/// The result file opened, made when missing, and locked (share_lock.h): by an open file
/// description lock, which excludes this machine's writers, and on a share, or where there are
/// no fcntl locks, also by the lock file beside it, which excludes every client. Unlocked when
/// it goes.
class LockedResultFile {
public:
    /// How long a student's report waits for another writer's lock.
    static constexpr int kStudentWaitMilliseconds = 5000;

    /// Opens and locks the file `name` in `folder.folder`, waiting up to `waitMilliseconds`
    /// for another writer. `shownFile` names it in messages. Throws ResultReportError.
    LockedResultFile(const ResultFileFolder& folder, const HostPath& shownFile,
                     int waitMilliseconds = kStudentWaitMilliseconds);

    /// Appends `block` at the end the server holds, whole or not at all as far as a lock can
    /// tell, and reads it back. `beforeWrite`, when given, is called with the offset of each
    /// write just before it is made. Gives the offset the block was written at. Refuses a file
    /// that is not empty and does not begin as a result file. Throws ResultReportError.
    off_t Append(std::string_view block, const std::function<void(off_t start)>& beforeWrite = {});

    /// The end of the file as the server has it now; false when it cannot be told.
    bool End(off_t& end) const;

    /// Closes the file and releases the locks; throws ResultReportError when the close fails.
    void Close();

    /// Whether no other writer of the file can write while it is held: an fcntl lock on a
    /// local disk, the lock file on a share.
    bool lockedForEveryone() const { return lock_.forEveryone(); }
    bool shared() const { return lock_.shared(); }
    bool readable() const { return readable_; }
    int fd() const { return out_.get(); }

private:
    int folderFd_;
    std::string name_;
    HostPath shownFile_;
    UniqueFd out_;
    ShareLock lock_;  // given up before the descriptor its fcntl lock goes with is closed
    bool readable_ = false;
    bool checked_ = false;
};

}  // namespace radix
