// Taking, looking at and giving up the locks on a file that many append to.
#include "core/files/share_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>

#include "core/files/file_system_kind.h"
#include "core/files/posix_file.h"

namespace radix {
namespace {

// Judges a move by its target, since each state that can be entered, Released aside, has just one
// state it may come from. So LockFile to TakenOver passes, while FcntlLock to TakenOver does not;
// Released to Released passes too.
bool Legal(ShareLockState from, ShareLockState to) {
    using S = ShareLockState;
    switch (to) {
        case S::FcntlLock:
        case S::LockFile:
        case S::Unguarded:
            return from == S::None;
        case S::TakenOver:
            return from == S::LockFile;
        case S::Released:
            return true;
        case S::None:
            return false;
    }
    return false;
}

// Measured on the steady clock, so setting the system time during a wait neither stretches nor
// cuts it.
int MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count());
}

}  // namespace

bool ShareLock::MoveTo(ShareLockState next) {
    const bool legal = Legal(state_, next);
    assert(legal && "a move the lock's chart does not have");
    // With NDEBUG the assert is gone; this test still keeps the state as it was on a refused move.
    if (legal) {
        state_ = next;
    }
    return legal;
}

FileFailure ShareLock::Take(int fd, int folderFd, std::string_view name, int waitMilliseconds) {
    // Tested before any lock is touched, so a second call leaves the lock already held as it is. A
    // released or refused object cannot be taken again either.
    if (state_ != ShareLockState::None) {
        assert(!"a lock taken twice");
        return FileFailure::System(EALREADY);
    }
    auto refused = [this](FileFailure failure) {
        MoveTo(ShareLockState::Released);
        return failure;
    };
    // Started before the fcntl wait, because both locks draw on the one allowance.
    const auto waitStart = std::chrono::steady_clock::now();
    int error = 0;
    bool fcntlHeld = false;
    switch (LockWholeFile(fd, F_WRLCK, waitMilliseconds, error)) {
        case LockOutcome::Locked:
            fcntlHeld = true;
            break;
        // No failure yet: even on a local disk the lock file is then tried in its place.
        case LockOutcome::Unsupported:
            break;
        case LockOutcome::TimedOut:
            return refused(FileFailure::Refused(FileRefusal::LockTimedOut));
        case LockOutcome::Failed:
            return refused(FileFailure::System(error));
    }
    // Asked only once the fcntl lock is had: on a share each question is a round trip.
    shared_ = SharedAcrossMachines(FileSystemKindOf(fd));
    if (fcntlHeld && !shared_) {
        MoveTo(ShareLockState::FcntlLock);
        return {};
    }
    // Of 3000 ms, an fcntl wait of 1200 leaves 1800 for the lock file; one that overran to 3010
    // leaves 0, not -10.
    const int wait = std::max(0, waitMilliseconds - MillisecondsSince(waitStart));
    switch (lockFile_.Take(folderFd, name, wait, error)) {
        case DotLockOutcome::Taken:
            MoveTo(ShareLockState::LockFile);
            return {};
        case DotLockOutcome::Unavailable:  // a folder that takes no new files
            // This counts as success, so a caller learns only from state() or forEveryone() that
            // other writers may not be kept out.
            MoveTo(ShareLockState::Unguarded);
            return {};
        case DotLockOutcome::TimedOut:
            return refused(FileFailure::Refused(FileRefusal::ShareLockTimedOut));
        case DotLockOutcome::ForeignFile:
            return refused(FileFailure::Refused(FileRefusal::ForeignLockFile));
        case DotLockOutcome::Folder:
            return refused(FileFailure::Refused(FileRefusal::LockFolderInTheWay));
        case DotLockOutcome::Failed:
            return refused(FileFailure::System(error));
    }
    return refused(FileFailure::System(EINVAL));
}

bool ShareLock::StillHeld() {
    switch (state_) {
        case ShareLockState::FcntlLock:
        case ShareLockState::Unguarded:
            return true;
        case ShareLockState::LockFile:
            if (lockFile_.StillHeld()) {
                return true;
            }
            // Recorded so that the loss is lasting: later calls answer false without looking at
            // the lock file again.
            MoveTo(ShareLockState::TakenOver);
            return false;
        case ShareLockState::TakenOver:
            return false;
        case ShareLockState::None:
        case ShareLockState::Released:
            break;
    }
    assert(!"a lock looked at that is not held");
    return false;
}

void ShareLock::Release() {
    // Lets the destructor run after an explicit Release or a refused Take without touching the
    // lock file again.
    if (state_ == ShareLockState::Released) {
        return;
    }
    // The lock file is removed only if it still reads as this holder's.
    lockFile_.Release();
    MoveTo(ShareLockState::Released);
}

}  // namespace radix
