#pragma once

#include <string>
#include <vector>

// Why a file operation failed, and the one table of Russian reasons shown for it.
namespace radix {

/// Refusals of the program's own, beyond what the system's error numbers say.
enum class FileRefusal {
    None,
    NotARegularFile,     ///< a FIFO, socket, device or folder where a file is needed
    NulInName,           ///< the name holds a NUL byte
    HiddenName,          ///< a component of the name, or the file or folder it leads to, is hidden
    NotAResultFile,      ///< the file is not empty and does not begin as a result file
    LockTimedOut,        ///< another program held the file's lock for too long
    NameTooLong,         ///< longer than any name the system can open
    PathChanged,         ///< a folder of the path became a link after the path was resolved
    ShareLockTimedOut,   ///< another machine held the lock file beside a file on a share too long
    CannotReadBack,      ///< a file on a share that cannot be read, so a write cannot be checked
    NotReadBack,         ///< what was written is not there when read back, twice
    ForeignLockFile,     ///< a file named as the lock file, not this program's, is in the way
    LockFolderInTheWay,  ///< a folder named as the lock file is in the way
    LockTakenOver,       ///< the lock file was taken over by another machine before the write
    ShareFull,           ///< a share has no free space left, whatever error it gave for it
};

/// A failed file operation: the system's error number or a refusal of the program's own.
struct FileFailure {
    int errorNumber = 0;
    FileRefusal refusal = FileRefusal::None;

    static FileFailure System(int errorNumber) { return {errorNumber, FileRefusal::None}; }
    static FileFailure Refused(FileRefusal refusal) { return {0, refusal}; }
    bool failed() const { return errorNumber != 0 || refusal != FileRefusal::None; }
    friend bool operator==(const FileFailure&, const FileFailure&) = default;
};

/// The reason to show for a failure, in Russian, as Windows-1251 text. An error number outside
/// the table is named by its number, never by the system's English text.
std::string FileFailureReason(const FileFailure& failure);

/// The failure of a write into `folder` that gave `errorNumber`: a share that is full is called
/// full, though many answer EIO for it (sshfs does), as its free space is asked.
FileFailure WriteFailureIn(const std::string& folder, int errorNumber);

/// Whether a share refused an operation that a local disk grants to the file's owner: it
/// cannot keep modes or owners (gvfs, many FUSE file systems), or opens only for a fresh write.
bool RefusedByShare(int errorNumber);

/// Every text the table holds, in UTF-8, for a check that no English reaches a user.
std::vector<std::string> FileFailureReasonTexts();

}  // namespace radix
