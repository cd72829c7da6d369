#pragma once

#include <string>
#include <string_view>

// A lock that every client of a share sees: a file made beside the locked one, as mail
// delivery locks a spool on NFS. Used only where a share's report folder cannot be, and taken
// through ShareLock, whose head (share_lock.h) gives its states and its limits: staleness by
// the server's clock, a holder that stalls past the bound, a lock file that is not this
// program's (never removed).
namespace radix {

/// A lock file older than this on the server's clock is taken over: its holder has died or
/// stalled, and a holder looks again before it writes. A report takes well under a second.
inline constexpr int kStaleDotLockSeconds = 10;

/// The name of the lock file of `fileName`: the name with ".lock" after it.
std::string DotLockName(std::string_view fileName);

/// Whether `content`, read from a file under a lock file's name, is a lock file of this
/// program: its line, or nothing yet (its maker died before writing it). Any other file of
/// that name is never removed by the program.
bool IsDotLockContent(std::string_view content);

/// How taking a dotlock ended.
enum class DotLockOutcome {
    Taken,
    TimedOut,     ///< another holder kept it for the whole wait
    ForeignFile,  ///< a file of that name that is not this program's lock stands in the way
    Folder,       ///< a folder of that name stands in the way
    Unavailable,  ///< the folder takes no new files (`errorNumber` tells): go on without
    Failed,       ///< any other error; `errorNumber` tells
};

/// A dotlock held: the lock file names this machine, this process and the time it was taken.
/// Released when it goes.
class DotLock {
public:
    DotLock() = default;
    ~DotLock() { Release(); }
    DotLock(const DotLock&) = delete;
    DotLock& operator=(const DotLock&) = delete;

    /// Creates the lock file of `fileName` in the open folder `folderFd` with O_CREAT|O_EXCL,
    /// which the server decides, waiting up to `waitMilliseconds` while another holds it. A
    /// lock file left by a holder that has died (older than kStaleDotLockSeconds, or naming a
    /// process of this machine that is gone) is removed and taken; a file of that name that
    /// is not a lock file of this program is never removed.
    DotLockOutcome Take(int folderFd, std::string_view fileName, int waitMilliseconds,
                        int& errorNumber);

    /// Whether the lock file is still this holder's, as the server has it now: a holder that
    /// stalled past the bound may have been taken over.
    bool StillHeld() const;

    /// Removes the lock file if it is still this holder's.
    void Release();

    bool held() const { return folderFd_ >= 0; }

private:
    int folderFd_ = -1;  // not owned: the caller keeps the folder open while the lock is held
    std::string name_;
    std::string content_;
};

}  // namespace radix
