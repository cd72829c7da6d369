#pragma once

#include <fcntl.h>

#include <string>
#include <string_view>

// Small helpers over POSIX file descriptors, shared by the work file and the result files.
namespace radix {

/// The system's description of an error number, always in English (never translated, so it
/// stays ASCII whatever the locale).
std::string SystemErrorText(int errorNumber);

/// Owns a file descriptor and closes it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    /// Closes now; gives 0, or the error number when closing failed.
    int Close();
    /// Gives the descriptor up to the caller, who closes it.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

/// Writes all of `data`, going on after short writes and interruptions; gives 0 or the error
/// number.
int WriteAll(int fd, std::string_view data);

/// The same, also telling how many bytes reached the file before an error.
int WriteAll(int fd, std::string_view data, size_t& written);

/// Whether the `expected` bytes stand at `start` of the file `name` in the open folder
/// `folderFd`, read through a descriptor of their own; with `pastCache` (on a share) with
/// O_DIRECT where the share takes it, since this machine's cache holds what it wrote even where
/// another machine has written over it since.
bool ReadsBack(int folderFd, const std::string& name, off_t start, std::string_view expected,
               bool pastCache);

/// How taking a lock on a whole file ended.
enum class LockOutcome {
    Locked,
    Unsupported,  ///< the file system has no locks (ENOLCK and the like): go on without
    TimedOut,     ///< another process held a conflicting lock for the whole wait
    Failed,       ///< any other error; `errorNumber` tells
};

/// Takes an fcntl lock (`F_RDLCK` or `F_WRLCK`) on the whole file, waiting up to
/// `waitMilliseconds` while another process holds a conflicting one.
LockOutcome LockWholeFile(int fd, short lockType, int waitMilliseconds, int& errorNumber);

/// The system call behind `LockWholeFile`; tests put another in its place to act out a share
/// whose locks fail. Gives the previous one.
using LockCall = int (*)(int fd, struct flock* lock);
LockCall ReplaceLockCallForTesting(LockCall call);

/// Makes a file-size limit an ordinary write error instead of a signal that ends the program.
void IgnoreFileSizeSignal();

/// Follows symbolic links from `path` to the name of the file they finally lead to; a missing
/// file ends the walk, so the name of a file still to be made is given as it stands.
std::string FollowSymbolicLinks(std::string path);

/// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string FolderOf(const std::string& path);

/// The last component of a path.
std::string_view LastComponent(std::string_view path);

/// Sleeps, going on after interruptions.
void SleepMilliseconds(int milliseconds);

}  // namespace radix
