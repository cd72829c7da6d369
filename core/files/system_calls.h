#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>

#include "core/files/file_system_kind.h"

// The one table of the system calls that tests put others in place of, to act out a share that
// refuses some of them, a disk that fails midway, or another machine writing at a given moment.
// Everything the program does through these goes through `Calls()`.
namespace radix {

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*rename)(const char* from, const char* to);
    ssize_t (*pwrite)(int fd, const void* data, size_t size, off_t offset);
    int (*ftruncate)(int fd, off_t length);
    int (*fallocate)(int fd, int mode, off_t offset, off_t length);
    int (*fsync)(int fd);
    int (*close)(int fd);
    /// Sets an fcntl lock without waiting: an open file description lock, or the process lock
    /// on a kernel that has none.
    int (*setLock)(int fd, struct flock* lock);
    /// The kind of file system that holds the open file or folder `fd`.
    FileSystemKind (*fileSystemKind)(int fd);
    /// Called after each write of a report block, before it is read back: `folderFd` is the
    /// file's folder, `name` its name there, and the block was written at `start`. None unless
    /// a test puts one in place.
    void (*blockWritten)(int folderFd, const char* name, off_t start, size_t size);
};

/// The calls in force: the system's own unless a test replaced some.
const SystemCalls& Calls();

/// The system's own calls.
const SystemCalls& SystemsOwnCalls();

/// For a test: the calls changed through `->` while it lives, and those in force before it
/// put back when it goes, whatever the test changed.
class CallsReplacedForTesting {
public:
    CallsReplacedForTesting();
    ~CallsReplacedForTesting();
    CallsReplacedForTesting(const CallsReplacedForTesting&) = delete;
    CallsReplacedForTesting& operator=(const CallsReplacedForTesting&) = delete;

    /// The table in force, to change.
    SystemCalls* operator->();

private:
    SystemCalls previous_;
};

}  // namespace radix
