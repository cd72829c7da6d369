#pragma once

#include <string_view>

#include "core/files/dot_lock.h"
#include "core/files/file_failure.h"

// The lock that every writer of a file appended to by many honours: a result file on this
// machine's disk or on a class's share.
//
// States and moves (a move not drawn here is refused, and asserted in a debug build):
//
//                 Take
//     None ---------+----> FcntlLock    fcntl lock on a local disk: every writer is here
//                   +----> LockFile     lock file beside the file: every writer that takes it
//                   +----> Unguarded    neither: a lock only this machine's writers see, or none
//                   +----> Released     refused: a lock held past the wait, a file in the way
//
//                 StillHeld, the lock file found not this holder's
//     LockFile ----------------------------------------------------> TakenOver
//
//                 Release
//     any state ----------------------------------------------------> Released
//
// StillHeld asks the server only under the lock file; an fcntl lock cannot be taken from its
// holder, and Unguarded has nothing to lose. TakenOver is final for writing: nothing more is
// written under it, though Release still removes a lock file that reads as this holder's again
// (the look may have failed only to read it). The fcntl lock goes when the owner closes its
// descriptor, which it does after Release.
//
// What each kind of file system grants:
// - A local disk: an open file description lock (F_OFD_SETLK) excludes every other open of
//   the file on this machine, and so every writer. It belongs to the open file description,
//   not to the process: it stays while other descriptors of the file are opened and closed in
//   the same process (a reader's, a read-back's), and two opens in one process exclude each
//   other. A kernel without it (before 3.15) gives the process lock (F_SETLK), which any close
//   of the file in the process drops.
// - NFS: fcntl locks go to the server (NLM for v3, the protocol itself for v4) unless the
//   mount keeps them local (nolock, local_lock), which a client cannot tell; so the lock file,
//   whose exclusive create the server decides.
// - SMB/CIFS: the kernel's client makes fcntl locks the server's byte-range locks, unless it
//   was mounted with nobrl; the lock file again, created exclusively on the server.
// - FUSE (gvfs, sshfs): neither implements lock calls, so the kernel keeps fcntl locks on this
//   machine, excluding its own writers only. The exclusive create of the lock file goes to the
//   server (sshfs answers EPERM, not EEXIST, for a lock file another machine made a moment ago).
// On every share the fcntl lock is still taken first: it keeps this machine's own writers in
// line whatever the share grants.
//
// Limits, as they are:
// - A lock file is judged stale by its age on the server's clock (the stamp of a file just
//   written there), never by this machine's: older than kStaleDotLockSeconds (10 s), or
//   stamped more than that ahead of the server's time, it is taken over. A machine whose
//   clock is wrong takes over no live lock; where the server's time cannot be had, a lock
//   file is only waited for. One that names a process of this machine that has ended is
//   taken at once.
// - A stale lock file of a holder that died stands for those 10 s: its classmates wait, and a
//   report whose wait ends first is refused, saying that the share's lock is held.
// - A frozen holder (a machine stopped, a lid shut) that wakes after the bound may find its lock
//   taken over. It looks before it writes and after; a block written meanwhile counts only if it
//   still reads back after the new holder has had time to write, and is otherwise refused as
//   taken over. It can be detected, not prevented: the block may stay, for the reader to skip.
// - A lock file that is not this program's (a folder, another program's text) is never
//   removed: the lock is refused at once, naming what stands in the way, for the teacher to
//   remove.
// - The locks exclude only writers that take them: this program's. An editor that a teacher
//   opens the file in takes none.
// - A file whose folder takes no lock file and whose system gives no fcntl lock is Unguarded:
//   O_APPEND alone keeps a block whole, and a failed write is never cut back, since what
//   follows it may be another writer's.
namespace radix {

enum class ShareLockState {
    None,       ///< nothing taken yet
    FcntlLock,  ///< an fcntl lock on a local disk
    LockFile,   ///< the lock file beside the file, with the fcntl lock under it where there is one
    Unguarded,  ///< no lock that every writer sees
    TakenOver,  ///< the lock file was found not this holder's: it stalled past the bound
    Released,   ///< given up, or refused when taken
};

/// The locks on one file open for appending: taken once, looked at before and after each
/// write, released once.
class ShareLock {
public:
    ShareLock() = default;
    ~ShareLock() { Release(); }
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;

    /// Locks the file open as `fd`, named `name` in the open folder `folderFd`, which the
    /// caller keeps open while the lock is held; waits up to `waitMilliseconds` in all for
    /// other writers. Only from None. Gives the failure, or none.
    FileFailure Take(int fd, int folderFd, std::string_view name, int waitMilliseconds);

    /// Whether the lock still excludes whom it excluded when taken; under the lock file this
    /// asks the server. Not from None or Released.
    bool StillHeld();

    /// Gives up what is held; from any state, and again is nothing.
    void Release();

    ShareLockState state() const { return state_; }
    /// Whether no other writer of the file can write while it is held.
    bool forEveryone() const {
        return state_ == ShareLockState::FcntlLock || state_ == ShareLockState::LockFile;
    }
    /// Whether the file is on a share, as told when the lock was taken.
    bool shared() const { return shared_; }

private:
    // Makes the move if the chart has it; refuses it (and asserts) if not.
    bool MoveTo(ShareLockState next);

    ShareLockState state_ = ShareLockState::None;
    bool shared_ = false;
    DotLock lockFile_;
};

}  // namespace radix
