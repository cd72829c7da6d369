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

// The reads and writes below go on after short counts and interruptions, so that no caller
// loops of its own; each gives 0 or the error number.

/// Writes all of `data` at the descriptor's position (or its end, with O_APPEND).
int WriteAll(int fd, std::string_view data);

/// The same, also telling how many bytes reached the file before an error.
int WriteAll(int fd, std::string_view data, size_t& written);

/// Writes all of `data` at `offset`, through the table of system calls (system_calls.h), so
/// that a test can fail it; `written` tells how many bytes reached the file before an error.
int WriteAt(int fd, std::string_view data, off_t offset, size_t& written);
int WriteAt(int fd, std::string_view data, off_t offset);

/// Reads `size` bytes at `offset` into `buffer`, or fewer where the file ends first; `got`
/// tells how many.
int ReadAt(int fd, char* buffer, size_t size, off_t offset, size_t& got);

/// The same from the descriptor's position, which moves on past what was read.
int ReadInto(int fd, char* buffer, size_t size, size_t& got);

/// Appends to `bytes` what the descriptor holds from its position to the end; EFBIG once
/// `bytes` would grow past `largest`.
int ReadToEnd(int fd, std::string& bytes, size_t largest = static_cast<size_t>(-1));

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
/// `waitMilliseconds` while another process holds a conflicting one. The lock belongs to the
/// open file description: it stays while other descriptors of the file are opened and closed,
/// and goes with the last descriptor of its own (or where the kernel has only process locks,
/// with any close). Set through the table of system calls (system_calls.h).
LockOutcome LockWholeFile(int fd, short lockType, int waitMilliseconds, int& errorNumber);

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
